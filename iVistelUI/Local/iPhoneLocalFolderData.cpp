/*
 * Fills the row models from arrays answered by the local module, in which a field is known only by
 * its position. The caller sets the ids and the type first, since they choose the request and
 * travel in it. Folder loading then gives the root entry of a transfer kind a fixed title, and
 * item loading overrides the status of received files.
 */
#include "iVistelUI/Local/iPhoneLocalFolderData.h"

#include "QN/QNFramework.h"
#include "host/foundation/date_format.h"
#include "host/foundation/value.h"

using fnd::Value;

const fnd::Class& iPhoneLocalFolderData::class_info() {
    static const fnd::Class cls = fnd::Class::make<iPhoneLocalFolderData>("iPhoneLocalFolderData");
    return cls;
}

const fnd::Class& iPhoneLocalMovieData::class_info() {
    static const fnd::Class cls = fnd::Class::make<iPhoneLocalMovieData>("iPhoneLocalMovieData");
    return cls;
}

void iPhoneLocalFolderData::load() {
    if (loaded) return;
    loaded = true;
    if (type != kLocalListUSB) {
        const Value info = qn_protoCallGet("getLocalQNFolderInfo:", Value(folderId));
        path = info.at(0).text();
        name = info.at(1).text();
        // For the root entry the answered count is left out, so movieNumber keeps the value it had
        // before the call.
        if (folderId != kLocalRootFolderId) movieNumber = info.at(2).int_value();
        status = info.at(3).int_value();
    } else {
        // A USB folder is asked for with the item request, its folder id in the movie id's place
        // and episode 0. The positions therefore differ from the branch above: the path is at 7
        // here, not at 0.
        const Value info = qn_protoCallGet("getLocalMovieInfo:", Value::array({Value(kLocalListUSB), Value(folderId), Value(0)}));
        name = info.at(1).text();
        totalSize = info.at(2).uint64_value();
        path = info.at(7).text();
        if (folderId != kLocalRootFolderId) movieNumber = info.at(9).int_value();
        status = kLocalFinished;
    }
    if (folderId != kLocalRootFolderId) return;
    switch (type) {
        case kLocalListSubtitle: name = "字幕文件夹", status = kLocalFinished; break;
        case kLocalListWifi: name = "Wifi文件夹", status = kLocalFinished; break;
        case kLocalListUSB:
            name = "USB文件夹", status = kLocalFinished;
            totalSize = qn_protoCallGet("getLocalTaskFilesTotalSize:", Value(kLocalListUSB)).uint64_value();
            break;
        default: break;
    }
}

bool iPhoneLocalMovieData::load() {
    if (loaded) return true;
    loaded = true;
    const Value info = qn_protoCallGet("getLocalMovieInfo:", Value::array({Value(type), Value(movieId), Value(episodeId)}));
    path = info.at(0).text();
    name = info.at(1).text();
    totalSize = info.at(2).uint64_value();
    downloadSize = info.at(3).uint64_value();
    status = info.at(4).int_value();
    seen = info.at(5).bool_value();
    localTaskId = info.at(6).uint_value();
    filePath = info.at(7).text();
    downloadingRate = info.at(10).uint_value();
    downloadedTimeInterval = int32_t(fnd::date_now().seconds);
    // Comes after the answered status was stored, so it wins: a Wi-Fi item answered as 1 still
    // ends as 3.
    if (isReceivedType(type)) status = kLocalFinished;
    // Only a call that really asks can return false; a repeated call returns true from the guard
    // at the top until loaded is cleared.
    return !info.is_nil();
}
