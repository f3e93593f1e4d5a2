#pragma once

// Registers the pictures of the answer exchange's choosers and cells
// ("check-on.png", "check-off.png", "remarkCell_unSelect.png").
void registerAnswerImages();
