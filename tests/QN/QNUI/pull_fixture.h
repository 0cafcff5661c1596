// What the pull-to-refresh and grid tests share: the kit's fixture with
// the user defaults in a data root of the test's own, and fingers that
// pull a scroll view to exact offsets, beyond its edges too (there the
// view follows the finger at half, so the finger goes twice as far).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/foundation/data_root.h"
#include "host/ui/driver.h"
#include "host/ui/scroll_view.h"
#include "qnui_fixture.h"

namespace qnui_test {

// The offset the finger would give without the half-speed pull beyond the edges now.
inline float raw_offset(const ui::ScrollView& view, float y) {
    const float lo = view.minimumContentOffset().y, hi = view.maximumContentOffset().y;
    if (y < lo) return lo + 2 * (y - lo);
    if (y > hi) return hi + 2 * (y - hi);
    return y;
}

// One drag of the driver's to offset y, released still.
inline void pullTo(ui::Driver& driver, ui::ScrollView& view, float y) {
    driver.dragScrollView(view, ui::Point{view.contentOffset().x, raw_offset(view, y)});
}

// One finger on the scroll view, moving it to exact offsets. Made, it is
// down and the view's pan has begun (the finger moved 11 points against
// the content, down when pulling down); each move is a display frame
// after the last.
class Finger {
public:
    Finger(ui::Driver& driver, ui::ScrollView& view, bool pull_down) : driver_(driver), view_(view) {
        driver.runPosted();
        ui::Rect r = view.convertRectToView(view.bounds(), nullptr);
        ui::Point p0{r.mid_x(), r.mid_y()};
        start_ = view.contentOffset().y;
        began_ = ui::Point{p0.x, p0.y + (pull_down ? 11.f : -11.f)};
        touches_ = driver.touchDown({p0});
        driver.advance(kFrame);
        driver.touchMove(touches_, {began_});
        at_ = began_;
    }
    // So that the view's offset becomes y.
    void to(float y) {
        driver_.advance(kFrame);
        at_ = ui::Point{began_.x, began_.y + start_ - raw_offset(view_, y)};
        driver_.touchMove(touches_, {at_});
    }
    // Held still long enough that the release has no speed, then lifted.
    void lift() {
        driver_.advance(0.15);
        driver_.touchMove(touches_, {at_});
        driver_.touchUp(touches_);
    }
    // Taken away by the system.
    void cancel() { driver_.touchCancel(touches_); }

private:
    static constexpr double kFrame = 1.0 / 60;
    ui::Driver& driver_;
    ui::ScrollView& view_;
    float start_ = 0;
    ui::Point began_, at_;
    ui::TouchSet touches_;
};

// One drag through each offset in turn, released still.
inline void pullThrough(ui::Driver& driver, ui::ScrollView& view, const std::vector<float>& ys) {
    Finger finger(driver, view, ys.empty() || ys.front() < view.contentOffset().y);
    for (float y : ys) finger.to(y);
    finger.lift();
}

class PullTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        // The standard defaults are made once a process, in this root.
        static const std::string root = [] {
            std::string pattern = (std::filesystem::temp_directory_path() / "qnui_pull_XXXXXX").string();
            const char* made = mkdtemp(pattern.data());
            std::string dir = made ? made : "";
            static struct Remove {
                std::string dir;
                ~Remove() {
                    std::error_code ec;
                    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
                }
            } remove{dir};
            return dir;
        }();
        ASSERT_FALSE(root.empty());
        ASSERT_TRUE(fnd::DataRoot::set_current(root));
    }
};

}  // namespace qnui_test
