// The text of a full-name tip, as the lists show a name too long for its
// row: the name in the 18-point system font, centred on a clear background,
// neither editable nor showing scroll indicators, with the list as the
// delegate that hears its scrolling; its height once fitted to the name;
// and the tip's box fitted to that height.
#pragma once

#include <memory>

#include "host/ui/image_view.h"

#include "host/foundation/ustring.h"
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
