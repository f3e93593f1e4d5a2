// Every animation of the app held where it stands while this lives: what
// slides, fades or shrinks away stays on its way, as on a busy phone, while
// a test taps around it. Timers run on.
#pragma once
#include <QAnimationDriver>

namespace screen_test {

class HeldAnimations : public QAnimationDriver
{
public:
    HeldAnimations() { install(); }
    ~HeldAnimations() override { uninstall(); }
    HeldAnimations(const HeldAnimations &) = delete;
    HeldAnimations &operator=(const HeldAnimations &) = delete;
    qint64 elapsed() const override { return 0; }
};

} // namespace screen_test
