// What a label draws of its text, for tests of what the teacher sees.
#pragma once

class QLabel;

namespace screen_test {

// How wide the label's text is drawn: from the first to the last column
// that the text covers (drawn over black and over white alike). Its own
// background, if any, counts as text.
int inkWidth(QLabel *label);

} // namespace screen_test
