// The floor of drawing a screen: its finished picture, a PNG file, read and
// painted by Cairo alone onto a surface of its size, with nothing laid out,
// measured or composed. For each file, RUNS times: "floor NAME median=<ms>
// worst=<ms> size=<w>x<h>".
//   cairo_floor RUNS FILE.png...
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::atoi(argv[1]) : 0;
    if (runs < 1 || argc < 3) {
        std::fprintf(stderr, "usage: cairo_floor RUNS FILE.png...\n");
        return 2;
    }
    for (int f = 2; f < argc; ++f) {
        std::vector<double> times;
        int w = 0, h = 0;
        for (int i = 0; i < runs; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            cairo_surface_t* picture = cairo_image_surface_create_from_png(argv[f]);
            if (cairo_surface_status(picture) != CAIRO_STATUS_SUCCESS) {
                std::fprintf(stderr, "cairo_floor: %s is no readable PNG\n", argv[f]);
                return 1;
            }
            w = cairo_image_surface_get_width(picture);
            h = cairo_image_surface_get_height(picture);
            cairo_surface_t* screen = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
            cairo_t* cr = cairo_create(screen);
            cairo_set_source_surface(cr, picture, 0, 0);
            cairo_paint(cr);
            cairo_destroy(cr);
            cairo_surface_flush(screen);
            cairo_surface_destroy(screen);
            cairo_surface_destroy(picture);
            times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() * 1000);
        }
        std::sort(times.begin(), times.end());
        std::string name = argv[f];
        name = name.substr(name.find_last_of('/') + 1);
        if (name.size() > 4) name.resize(name.size() - 4);
        std::printf("floor %s median=%.2f worst=%.2f size=%dx%d\n", name.c_str(), times[times.size() / 2],
                    times.back(), w, h);
    }
    return 0;
}
