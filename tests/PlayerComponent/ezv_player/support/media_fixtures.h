// Media files for the decoder tests, made by the ffmpeg command-line tool on
// first use and cached in the build tree (parallel test processes share them:
// each file is written under a temporary name and renamed into place).
#pragma once

#include <string>

namespace media {

// The path of a named fixture; empty when it could not be made. Names:
// "h264_aac.mp4" (5 s, 854x480), "aac_cover.m4a" (AAC with an MJPEG cover),
// "cover.avi" (the cover alone), "six_channels.mp4" (6-channel AAC),
// "ac3_video.mkv", "keyframes.flv" (keyframe index, keyframes at 0, 2, 4 s),
// "mpeg4.avi" (MPEG-4 part 2 without B-frames, MP2 audio), "h264_flac.mkv",
// "many_keyframes.flv" (a keyframe a second), "plain.flv" (keyframes at 0, 2,
// 4 s and no keyframe index), "subtitles.mkv" (one SubRip
// stream), "size_change.ts" (320x240, then 640x480), "cover_first.avi" (an
// MJPEG stream before the MPEG-4 video), "high_rate.mp4" (6 s at about
// 4 Mbit/s, its index first).
std::string fixture(const std::string& name);
// ffprobe's container duration in seconds; -1 when it gives none.
double probe_duration(const std::string& path);

}  // namespace media
