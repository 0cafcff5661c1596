// The OpenAL output on OpenAL Soft's null device, which plays in real time
// and is never a sound card.
#include "PlayerControl/audio_service.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// Runs during static initialisation, before main and so before a test can open a device. The 1
// replaces a value already in the environment, and SetUp checks the returned 0, so no test goes on
// if the variable could not be set.
const int g_null_device = setenv("ALSOFT_DRIVERS", "null", 1);

// Each test gets its own output, opened through the audio_output_ handlers, and then drives the
// implementation behind it directly.
class AudioServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(g_null_device, 0);
        ezv_audio_buffer open = {};
        audio_output_open(&record_, -1, &open);  // no engine instance: its format queries fail
        ASSERT_EQ(open.result, 1);
        ASSERT_NE(record_, nullptr);
        // Borrowed from the record: TearDown closes through record_, so no test may delete impl_.
        impl_ = record_->impl;
    }
    void TearDown() override {
        audio_output_close(&record_);
        // The close has to clear the caller's pointer and leave no device open, so that the next
        // test starts from nothing.
        EXPECT_EQ(record_, nullptr);
        EXPECT_EQ(audio_output_device_open(), 0);
    }
    // 16-bit mono samples of ms milliseconds at 44100 Hz, a quiet square wave.
    static std::vector<uint8_t> pcm(int ms) {
        // Two bytes a sample: 20 ms gives 882 samples, 1764 bytes.
        std::vector<uint8_t> data(static_cast<size_t>(44100 * ms / 1000) * 2);
        // Only the high byte of each little-endian sample is set, giving 4096 or -4096. The sign
        // flips every 100 bytes, which is 50 samples, so the wave is about 441 Hz.
        for (size_t i = 0; i + 1 < data.size(); i += 2) data[i + 1] = (i / 100) % 2 ? 0x10 : 0xf0;
        return data;
    }
    // Compares for equality, so a time that is passed between two polls is missed. Wait for the
    // last buffer queued, whose time stays.
    bool wait_ts(int64_t want, int timeout_ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (std::chrono::steady_clock::now() < end) {
            if (impl_->get_ts() == want) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    audio_service_record* record_ = nullptr;
    audio_service_impl* impl_ = nullptr;
};

TEST_F(AudioServiceTest, OpensAt44100MonoSixteenBitsWithoutAnEngineFormat) {
    EXPECT_EQ(impl_->get_frequency(), 44100);
    EXPECT_EQ(impl_->get_channels(), 1);
    EXPECT_EQ(impl_->get_bits(), 16);
    EXPECT_EQ(impl_->get_format(), AL_FORMAT_MONO16);
    EXPECT_EQ(audio_output_device_open(), 1);
    // A second open keeps the output.
    ezv_audio_buffer again = {};
    audio_output_open(&record_, -1, &again);
    EXPECT_EQ(record_->impl, impl_);
}

TEST_F(AudioServiceTest, FormatsFollowRateChannelsAndBits) {
    struct Case {
        int frequency, channels, bits;
        int want_frequency, want_channels, want_bits, want_format;
    };
    // The first row has neither a usable rate nor a usable channel count and falls back to 44100
    // mono; the last shows 24 bits falling back to 16 while its rate and channels stay.
    const Case cases[] = {
        {0, 3, 16, 44100, 1, 16, AL_FORMAT_MONO16},
        {48000, 2, 16, 48000, 2, 16, AL_FORMAT_STEREO16},
        {22050, 2, 8, 22050, 2, 8, AL_FORMAT_STEREO8},
        {8000, 1, 8, 8000, 1, 8, AL_FORMAT_MONO8},
        {44100, 1, 24, 44100, 1, 16, AL_FORMAT_MONO16},
    };
    for (const Case& c : cases) {
        // The caller owns what create returns, hence the delete at the end of each round.
        audio_service_impl* made = audio_service_impl::create(c.frequency, c.channels, c.bits);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->get_frequency(), c.want_frequency) << c.frequency;
        EXPECT_EQ(made->get_channels(), c.want_channels) << c.channels;
        EXPECT_EQ(made->get_bits(), c.want_bits) << c.bits;
        EXPECT_EQ(made->get_format(), c.want_format) << c.channels << " " << c.bits;
        delete made;
    }
    impl_->set_frequency(0);
    impl_->set_channels(3);
    // The getters are read only after this call, so the test does not tell whether the setters or
    // set_format apply the fallback.
    impl_->set_format();
    EXPECT_EQ(impl_->get_frequency(), 44100);
    EXPECT_EQ(impl_->get_format(), AL_FORMAT_MONO16);
}

TEST_F(AudioServiceTest, VolumeIsClampedAndHeardAsTheSourceGain) {
    // An out-of-range volume is accepted with 0 and clamped, not refused.
    EXPECT_EQ(impl_->set_volume(150), 0);
    EXPECT_EQ(impl_->get_volume(), 100);
    EXPECT_FLOAT_EQ(impl_->get_gain(), 1.0f);
    EXPECT_EQ(impl_->set_volume(-5), 0);
    EXPECT_EQ(impl_->get_volume(), 0);
    EXPECT_FLOAT_EQ(impl_->get_gain(), 0.0f);
    EXPECT_EQ(impl_->set_volume(40), 0);
    EXPECT_FLOAT_EQ(impl_->get_gain(), 0.4f);
}

TEST_F(AudioServiceTest, TheClockIsTheTimeOfTheLastFinishedBufferAndMinusOneAfterAFlush) {
    const std::vector<uint8_t> data = pcm(20);
    EXPECT_EQ(impl_->get_play_state(), 0);
    // Times are in microseconds: the next buffer, 20 ms later, carries 1020000.
    ASSERT_EQ(impl_->play_audio_buffer(data.data(), static_cast<int>(data.size()), 1000000), 0);
    EXPECT_EQ(impl_->get_play_state(), 1);  // queueing into a stopped source starts it
    ASSERT_EQ(impl_->play_audio_buffer(data.data(), static_cast<int>(data.size()), 1020000), 0);
    EXPECT_TRUE(wait_ts(1020000, 5000));

    EXPECT_EQ(impl_->empty_buffer_queue(), 0);
    EXPECT_EQ(impl_->get_ts(), -1);
    EXPECT_EQ(impl_->get_frame_count(), 0);
    // Long enough that the check for -1 just below runs before the buffer can finish.
    const std::vector<uint8_t> long_data = pcm(300);
    ASSERT_EQ(impl_->play_audio_buffer(long_data.data(), static_cast<int>(long_data.size()), 7000000), 0);
    EXPECT_EQ(impl_->get_ts(), -1);  // queued, not yet played
    EXPECT_TRUE(wait_ts(7000000, 5000));
}

TEST_F(AudioServiceTest, PauseAndReplayTheSource) {
    const std::vector<uint8_t> data = pcm(500);
    ASSERT_EQ(impl_->play_audio_buffer(data.data(), static_cast<int>(data.size()), 0), 0);
    EXPECT_EQ(impl_->pause(), 0);
    EXPECT_EQ(impl_->get_play_state(), 0);
    // Unlike a flush, a pause keeps the buffer queued, so replay has something to resume.
    EXPECT_EQ(impl_->get_frame_count(), 1);
    EXPECT_EQ(impl_->replay(), 0);
    EXPECT_EQ(impl_->get_play_state(), 1);
}

TEST_F(AudioServiceTest, AHundredAndFirstOutstandingBufferIsRefused) {
    const std::vector<uint8_t> data = pcm(200);  // 100 of them last 20 s
    // The loop must finish within the first buffer's 200 ms, or a finished buffer could free a
    // place and the count would not be exactly 100.
    for (int i = 0; i < audio_service_impl::kTotalBuffers; ++i)
        ASSERT_EQ(impl_->play_audio_buffer(data.data(), static_cast<int>(data.size()), i * 200000), 0) << i;
    EXPECT_EQ(impl_->get_frame_count(), 100);
    EXPECT_EQ(impl_->play_audio_buffer(data.data(), static_cast<int>(data.size()), 20000000), 1);
    // The same refusal seen through the handler. Here a result of 1 means refused, while from
    // audio_output_open it means opened.
    ezv_audio_buffer render = {};
    render.data = const_cast<uint8_t*>(data.data());
    render.length = static_cast<int>(data.size());
    audio_output_render(record_, &render);
    EXPECT_EQ(render.result, 1);
}

// A plain TEST without the fixture, so no output is opened. The fields start at 5 to prove that
// the handlers write the zeros themselves.
TEST(AudioOutputHandlers, AnswerZeroWithoutAnOutput) {
    ezv_audio_buffer buffer = {};
    buffer.time = 5;
    buffer.queued = 5;
    buffer.play_state = 5;
    audio_output_get_timestamp(nullptr, &buffer);
    audio_output_get_frame_count(nullptr, &buffer);
    audio_output_get_play_state(nullptr, &buffer);
    EXPECT_EQ(buffer.time, 0);
    EXPECT_EQ(buffer.queued, 0);
    EXPECT_EQ(buffer.play_state, 0);
    audio_output_render(nullptr, &buffer);  // nothing to play into: no crash, no answer
    audio_output_flush(nullptr);
}

}  // namespace
