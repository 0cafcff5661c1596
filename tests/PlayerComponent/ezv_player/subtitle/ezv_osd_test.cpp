// The OSD object list: its objects, marking, the SPU box clipped to the
// display, drawing through the callback, invisible text objects.
#include "subtitle/ezv_osd.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "bitmap_subtitle_support.h"

using namespace bitmap_subtitle;

namespace {

const unsigned kPts = 90000;

ezv_osd_obj* object(int type) {
    for (ezv_osd_obj* o = ezv_osd_first(); o; o = o->next)
        if (o->type == type) return o;
    return nullptr;
}

class OsdTest : public WrittenSets {
protected:
    void SetUp() override {
        WrittenSets::SetUp();
        ezv_osd_init();
    }
    void TearDown() override {
        ezv_osd_set_spu(nullptr);
        ezv_osd_free_list();
        ezv_spu_free(spu_);
        WrittenSets::TearDown();
    }
    // An unscaled decoder showing the written box at 100,51, 16 x 4.
    void show_box() {
        spu_ = ezv_spu_new();
        std::vector<uint8_t> p = bytes("box.spu");
        ezv_spu_assemble(spu_, p.data(), (int)p.size(), kPts);
        ezv_spu_heartbeat(spu_, kPts);
        ASSERT_TRUE(ezv_spu_visible(spu_));
        ezv_osd_set_spu(spu_);
    }
    ezv_spu* spu_ = nullptr;
};

TEST_F(OsdTest, InitMakesOneObjectOfEachTypeInFrontOfTheList) {
    std::string order;
    for (ezv_osd_obj* o = ezv_osd_first(); o; o = o->next) {
        order += std::to_string(o->type);
        EXPECT_EQ(o->allocated, -1);
        EXPECT_EQ(o->flags, 0);
    }
    EXPECT_EQ(order, "64321");
    ezv_osd_init();  // again: the old list is freed (the leak checker sees it)
    ezv_osd_free_list();
    EXPECT_EQ(ezv_osd_first(), nullptr);
    ezv_osd_init();
}

TEST_F(OsdTest, ChangedAnswersThePreviousTypeAndForcesThatTypesUpdate) {
    ezv_osd_changed(0);
    EXPECT_EQ(ezv_osd_changed(OSDTYPE_SPU), 0);
    EXPECT_EQ(ezv_osd_changed(OSDTYPE_SUBTITLE), OSDTYPE_SPU);
    EXPECT_TRUE(object(OSDTYPE_SPU)->flags & OSDFLAG_FORCE_UPDATE);
    EXPECT_TRUE(object(OSDTYPE_SUBTITLE)->flags & OSDFLAG_FORCE_UPDATE);
    EXPECT_FALSE(object(OSDTYPE_OSD)->flags & OSDFLAG_FORCE_UPDATE);
}

TEST_F(OsdTest, TheSpuBoxIsClippedToTheDisplayWhileTheDecoderDrawsAtItsOwnPlace) {
    show_box();
    Drawn d;
    ezv_osd_draw(&d, 110, 53, keep_drawn);
    ezv_osd_obj* o = object(OSDTYPE_SPU);
    EXPECT_TRUE(o->flags & OSDFLAG_VISIBLE);
    EXPECT_EQ(o->bbox[0], 100);
    EXPECT_EQ(o->bbox[1], 51);
    EXPECT_EQ(o->bbox[2], 110);
    EXPECT_EQ(o->bbox[3], 53);
    EXPECT_TRUE(o->flags & OSDFLAG_OLDBBOX);
    EXPECT_EQ(memcmp(o->old_bbox, o->bbox, sizeof o->bbox), 0);
    EXPECT_FALSE(o->flags & OSDFLAG_CHANGED);  // cleared by the draw
    ASSERT_EQ(d.calls, 1);
    EXPECT_EQ(d.x, 100);
    EXPECT_EQ(d.y, 51);
    EXPECT_EQ(d.w, 16);
    EXPECT_EQ(d.h, 4);
}

TEST_F(OsdTest, UpdatesHappenWhenMarkedOrWhenTheDisplaySizeChanges) {
    show_box();
    EXPECT_EQ(ezv_osd_update(720, 576), 1 << OSDTYPE_SPU);  // a new size lays every object out
    for (int type : {OSDTYPE_OSD, OSDTYPE_SUBTITLE, OSDTYPE_PROGBAR, OSDTYPE_TELETEXT}) {
        ezv_osd_obj* o = object(type);
        EXPECT_FALSE(o->flags & OSDFLAG_VISIBLE) << type;  // no font: text objects stay hidden
        EXPECT_EQ(o->dxs, 720);
        EXPECT_EQ(o->bbox[2], 720);  // the whole display
        EXPECT_EQ(o->bbox[3], 576);
        EXPECT_EQ(o->allocated, -1);
    }
    Drawn d;
    ezv_osd_draw(&d, 720, 576, keep_drawn);
    EXPECT_EQ(d.calls, 1);  // the SPU object only

    // The image ends: unmarked, the object keeps its layout; marked, it
    // turns invisible and changed, and nothing is drawn.
    ezv_spu_heartbeat(spu_, kPts + 200 * 1024);
    EXPECT_TRUE(ezv_spu_changed(spu_));
    EXPECT_EQ(ezv_osd_update(720, 576), 0);
    EXPECT_TRUE(object(OSDTYPE_SPU)->flags & OSDFLAG_VISIBLE);
    ezv_osd_changed(OSDTYPE_SPU);
    EXPECT_EQ(ezv_osd_update(720, 576), 1 << OSDTYPE_SPU);
    EXPECT_FALSE(object(OSDTYPE_SPU)->flags & OSDFLAG_VISIBLE);
    d = Drawn();
    ezv_osd_draw(&d, 720, 576, keep_drawn);
    EXPECT_EQ(d.calls, 0);
    EXPECT_EQ(ezv_osd_update(720, 576), 0);  // changed was cleared by the draw

    // A size change refreshes even without a mark.
    ezv_osd_obj* o = object(OSDTYPE_OSD);
    ezv_osd_update(640, 480);
    EXPECT_EQ(o->dxs, 640);
    EXPECT_EQ(o->bbox[3], 480);
}

TEST_F(OsdTest, WithoutDecoderTheSpuObjectStaysInvisible) {
    Drawn d;
    ezv_osd_changed(OSDTYPE_SPU);
    ezv_osd_draw(&d, 720, 576, keep_drawn);
    EXPECT_EQ(d.calls, 0);
    EXPECT_FALSE(object(OSDTYPE_SPU)->flags & OSDFLAG_VISIBLE);
}

TEST_F(OsdTest, ConfigPathIsTheNameItself) {
    char* fonts = ezv_osd_config_path("fonts");
    ASSERT_NE(fonts, nullptr);
    EXPECT_STREQ(fonts, "fonts");
    free(fonts);
    std::string long_name(400, 'f');
    char* cut = ezv_osd_config_path(long_name.c_str());
    EXPECT_EQ(strlen(cut), 259u);
    free(cut);
}

}  // namespace
