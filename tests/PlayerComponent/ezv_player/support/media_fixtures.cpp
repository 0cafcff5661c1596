#include "PlayerComponent/ezv_player/support/media_fixtures.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

namespace media {
namespace {

const char* const kFfmpeg = "ffmpeg -nostdin -hide_banner -loglevel error -y ";
const char* const kTestSource = "-f lavfi -i testsrc=size=320x240:rate=25:duration=";
const char* const kSine = "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=";

// ffmpeg arguments (inputs and codecs) by fixture name; a recipe that
// starts with "sh:" is a shell command instead, with @OUT@ for the file to
// write and @TMP@ for a prefix of its own temporary files.
const std::map<std::string, std::string>& recipes() {
    static const std::map<std::string, std::string> table = {
        {"h264_aac.mp4", "-f lavfi -i testsrc=size=854x480:rate=25:duration=5 " + std::string(kSine) +
                             "5 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest"},
        {"aac_cover.m4a", std::string(kSine) + "3 -f lavfi -i color=c=red:size=320x240:duration=1 -map 0:a -map 1:v "
                                               "-frames:v 1 -c:a aac -c:v mjpeg -disposition:v:0 attached_pic"},
        {"cover.avi", "-f lavfi -i color=c=blue:size=320x240:duration=1 -frames:v 1 -c:v mjpeg"},
        {"six_channels.mp4", std::string(kSine) + "3 -ac 6 -c:a aac"},
        {"ac3_video.mkv", std::string(kTestSource) + "3 " + kSine + "3 -c:v mpeg4 -c:a ac3 -shortest"},
        {"keyframes.flv", std::string(kTestSource) + "6 " + kSine +
                              "6 -c:v libx264 -preset ultrafast -g 50 -keyint_min 50 -sc_threshold 0 -c:a aac "
                              "-flvflags add_keyframe_index -shortest"},
        {"mpeg4.avi", std::string(kTestSource) + "4 " + kSine + "4 -c:v mpeg4 -bf 0 -c:a mp2 -shortest"},
        {"cover_first.avi", "-f lavfi -i color=c=red:size=160x120:rate=25:duration=3 " + std::string(kTestSource) +
                                "3 " + kSine + "3 -map 0:v -map 1:v -map 2:a -c:v:0 mjpeg -c:v:1 mpeg4 -c:a mp2"},
        {"plain.flv", std::string(kTestSource) + "6 " + kSine +
                          "6 -c:v libx264 -preset ultrafast -g 50 -keyint_min 50 -sc_threshold 0 -c:a aac -shortest"},
        {"many_keyframes.flv", std::string(kTestSource) + "10 " + kSine +
                                   "10 -c:v libx264 -preset ultrafast -g 25 -keyint_min 25 -sc_threshold 0 -c:a aac "
                                   "-flvflags add_keyframe_index -shortest"},
        {"subtitles.mkv", "sh:printf '1\\n00:00:00,500 --> 00:00:01,500\\nhello\\n\\n' > '@TMP@.srt' && " +
                              std::string(kFfmpeg) + kTestSource + "3 -i '@TMP@.srt' -c:v mpeg4 -c:s srt "
                              "-disposition:s:0 default '@OUT@'; r=$?; rm -f '@TMP@.srt'; exit $r"},
        // The picture grows from 320x240 to 640x480 in the middle of the stream.
        {"size_change.ts", "sh:" + std::string(kFfmpeg) + kTestSource + "2 -c:v libx264 -preset ultrafast '@TMP@a.ts' && " +
                               kFfmpeg + "-f lavfi -i testsrc=size=640x480:rate=25:duration=2 -c:v libx264 "
                               "-preset ultrafast '@TMP@b.ts' && cat '@TMP@a.ts' '@TMP@b.ts' > '@OUT@'; r=$?; "
                               "rm -f '@TMP@a.ts' '@TMP@b.ts'; exit $r"},
        // About 4 Mbit/s: faster than a 300 KB/s origin can serve it.
        {"high_rate.mp4", "-f lavfi -i testsrc=size=640x360:rate=25:duration=6 " + std::string(kSine) +
                              "6 -vf noise=alls=30:allf=t+u -c:v libx264 -preset ultrafast -b:v 4M -maxrate 4M "
                              "-bufsize 1M -c:a aac -shortest -movflags +faststart"},
        {"h264_flac.mkv", std::string(kTestSource) + "4 " + kSine + "4 -c:v libx264 -preset ultrafast -c:a flac -shortest"},
    };
    return table;
}

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

void replace_all(std::string* text, const std::string& from, const std::string& to) {
    for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size()))
        text->replace(at, from.size(), to);
}

}  // namespace

std::string fixture(const std::string& name) {
    auto recipe = recipes().find(name);
    if (recipe == recipes().end()) return "";
    std::string dir = VOD_MEDIA_CACHE_DIR;
    mkdir(dir.c_str(), 0755);
    std::string path = dir + "/" + name;
    if (exists(path)) return path;
    std::string temporary = dir + "/.tmp-" + std::to_string(getpid()) + "-" + name;
    std::string command = kFfmpeg + recipe->second + " '" + temporary + "'";
    if (recipe->second.rfind("sh:", 0) == 0) {
        command = recipe->second.substr(3);
        replace_all(&command, "@OUT@", temporary);
        replace_all(&command, "@TMP@", temporary + ".part");
    }
    if (system(command.c_str()) != 0 || !exists(temporary) || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return "";
    }
    return path;
}

double probe_duration(const std::string& path) {
    std::string command = "ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    double seconds = -1;
    if (fscanf(pipe, "%lf", &seconds) != 1) seconds = -1;
    pclose(pipe);
    return seconds;
}

}  // namespace media
