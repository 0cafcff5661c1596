#include "QN/NSBundle+QN.h"

#include <sys/stat.h>

#include <memory>
#include <string>

const fnd::ResourceBundle* NSBundleQN::qn_getResBundle() {
    static std::unique_ptr<fnd::ResourceBundle> bundle;
    if (!bundle) {
        std::string path = fnd::ResourceBundle::main().path_for("QNResources", "bundle");
        struct stat st;
        if (!path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            bundle = std::make_unique<fnd::ResourceBundle>(path);
    }
    return bundle.get();
}
