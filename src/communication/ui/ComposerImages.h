#pragma once

// The composers' and the notice page's pictures ("AdPic_But.png",
// "Btn_redSelected.png", "But_Edit.png", "But_Class.png").
class ComposerImages
{
public:
    ComposerImages() = delete;
    static void registerImages();
};
