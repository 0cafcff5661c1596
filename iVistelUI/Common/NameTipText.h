// The text of a full-name tip, as the lists show a name too long for its
// row: the name in the 18-point system font, centred on a clear background,
// neither editable nor showing scroll indicators, with the list as the
// delegate that hears its scrolling; its height once fitted to the name;
// the tip's box fitted to that height; and the whole tip opened over a list.
#pragma once

#include <memory>

#include "host/ui/image_view.h"

#include "QN/QNUI/UIImage+QNUI.h"
#include "host/foundation/ustring.h"
#include "host/ui/screen.h"
#include "host/ui/text_view.h"
#include "iVistelUI/Common/SystemVersion.h"

inline std::shared_ptr<ui::TextView> qn_nameTipText(const ui::Rect& frame, const fnd::UString& name, int tag,
                                                    std::weak_ptr<ui::TextViewDelegate> delegate) {
    auto text = std::make_shared<ui::TextView>(frame);
    text->setText(name);
    text->setFont(ui::Font::system(18));
    text->setBackgroundColor(ui::Color::clear());
    text->setTextAlignment(ui::TextAlignment::center);
    text->setShowsVerticalScrollIndicator(false);
    text->setShowsHorizontalScrollIndicator(false);
    text->setEditable(false);
    text->setTag(tag);
    text->setDelegate(std::move(delegate));
    return text;
}

// The text view's height once fitted to its text (its content height before system 7).
inline float qn_fittedTextHeight(ui::TextView& text) {
    if (!qn_systemVersionBelow(7)) {
        text.sizeToFit();
        return text.bounds().size.height;
    }
    return text.contentSize().height;
}

// Fits the tip's box (tip, holding picture and text) to the name: a text
// under 70 points high makes the box its height + 4 with the picture over the
// whole box; a taller one makes the box three times its height, the text 28
// points shorter, and stretches the picture to three times its own. The
// box keeps its origin; the caller places it.
inline void qn_fitNameTip(ui::View& tip, ui::ImageView& picture, ui::TextView& text) {
    const float h = qn_fittedTextHeight(text);
    ui::Rect frame = tip.frame();
    ui::Rect textFrame = text.frame();
    if (h < 70) {
        frame.size.height = h + 4;
        textFrame.origin.y = 2, textFrame.size.height = h;
        picture.setFrame(ui::Rect(0, 0, frame.size.width, frame.size.height));
    } else {
        frame.size.height *= 3;
        textFrame.origin.y = 6, textFrame.size.height = frame.size.height - 28;
        ui::Rect pictureFrame = picture.frame();
        pictureFrame.size.height *= 3;
        picture.setFrame(pictureFrame);
    }
    text.setFrame(textFrame);
    tip.setFrame(frame);
}

// Opens the tip of the name on host, fading in over fade seconds: a box of
// 300 x 34 points with the picture "local_more_name.png" and the text (tag
// textTag, its scrolling heard by delegate) fitted to the name, at x 10 with
// its top at anchorY, or its bottom there when the box would reach into the
// bottom bar's 54 points (anchorY in host's coordinates). The caller tags and
// removes the tip.
inline std::shared_ptr<ui::View> qn_openNameTip(ui::View& host, const fnd::UString& name, float anchorY, int textTag,
                                                std::weak_ptr<ui::TextViewDelegate> delegate, double fade) {
    constexpr float kWidth = 300, kHeight = 34;
    auto tip = std::make_shared<ui::View>(ui::Rect(0, 0, kWidth, kHeight));
    auto picture = std::make_shared<ui::ImageView>(ui::Rect(0, 0, kWidth, kHeight));
    picture->setImage(qn_imageNamed("local_more_name.png"));
    tip->addSubview(picture);
    std::shared_ptr<ui::TextView> text = qn_nameTipText(ui::Rect(10, 2, 280, 30), name, textTag, std::move(delegate));
    tip->addSubview(text);
    tip->setAlpha(0);
    host.addSubview(tip);

    qn_fitNameTip(*tip, *picture, *text);
    ui::Rect frame = tip->frame();
    const float screen = ui::Screen::main().applicationFrame().size.height;
    frame.origin.x = 10;
    frame.origin.y = anchorY - 20 > screen - 54 - frame.size.height ? anchorY - frame.size.height : anchorY;
    tip->setFrame(frame);

    std::weak_ptr<ui::View> weak = tip;
    ui::View::animateWithDuration(fade, [weak] {
        if (auto shown = weak.lock()) shown->setAlpha(1);
    });
    return tip;
}
