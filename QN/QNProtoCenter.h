// QNProtoCenter: the base of the app's protocol centre. Screens call the
// centre's request and get operations by name; modules answer later through
// responses, which the centre's own response operation of that name converts
// first, and whose result then goes to every object registered for the name.
//
// The app's centre derives this class and defines its operations in its
// class table ("reqChannelMovieList:", "rspChannelMovieList:", ...); an
// operation's argument is the parameter object or the response's payload.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "host/foundation/object.h"

class QNProtoCenter : public fnd::Subclass<QNProtoCenter> {
public:
    static const fnd::Class& class_info();

    // Appends the object to the name's observers, once per object, without
    // owning it. False only for an object that no shared_ptr owns (it could
    // not be held weakly).
    bool registerObj(fnd::Object& obj, std::string_view selector);
    // Removes the object's entry from the name's observers; a name whose list
    // turns empty is dropped.
    void unregisterObj(const fnd::Object& obj, std::string_view selector);

    // The dispatcher, for a response record [name text] or [name text,
    // argument]: runs the centre's own operation of the name with the
    // argument, then calls the name's operation on every observer with that
    // operation's result, in registration order, over a snapshot of the list
    // taken afterwards (each observer held alive meanwhile). Answers the last
    // value an observer returned; with no observer list, the centre's own
    // value; otherwise nil when no observer returned one.
    fnd::Value internalRspProc(const fnd::Value& record);

private:
    // Registration may run beside a direct delivery on a background queue;
    // the lock covers the lists, never a call.
    std::mutex m_mutex;
    std::map<std::string, std::vector<fnd::WeakRef>, std::less<>> dictRspObjs;
};
