#pragma once
#include <functional>

// The screen class, fixed when the singleton is made: 1 for a screen 480 points high, 2 for
// 568, 3 for 667, 4 for 736, 0 for any other height (truncated to whole points first).
// Screens pick sizes and assets by it; class 0 takes the third (phone6) choice.
class JJScreenControl {
public:
    static JJScreenControl& sharedJJScreenControl();
    // Tests: the next use makes a new singleton from the screen as it is then.
    static void resetShared();

    template <typename T>
    const T& objectWithPhone4(const T& phone4, const T& phone5, const T& phone6, const T& phone6plus) const {
        switch (intTypeScreen_) {
            case 1: return phone4;
            case 2: return phone5;
            case 4: return phone6plus;
            default: return phone6;
        }
    }
    int intWithPhone4(int phone4, int phone5, int phone6, int phone6plus) const {
        return objectWithPhone4(phone4, phone5, phone6, phone6plus);
    }
    // Runs the chosen block when it is set.
    void blockExcuteWithPhone4Block(const std::function<void()>& phone4, const std::function<void()>& phone5,
                                    const std::function<void()>& phone6, const std::function<void()>& phone6plus) const;

    bool isPhone4() const { return intTypeScreen_ == 1; }
    bool isPhone5() const { return intTypeScreen_ == 2; }
    bool isPhone6() const { return intTypeScreen_ == 3; }
    bool isPhone6plus() const { return intTypeScreen_ == 4; }
    bool isPhone6OrPhone6plus() const { return isPhone6() || isPhone6plus(); }

    int intTypeScreen() const { return intTypeScreen_; }
    void setIntTypeScreen(int v) { intTypeScreen_ = v; }

    // The class of a screen height in points.
    static int screenClassForHeight(double height);

private:
    JJScreenControl();
    int intTypeScreen_ = 0;
};
