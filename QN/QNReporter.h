// QNReporter: a tree of named objects, so that a usage report can say where
// an action happened as the titles from the top down joined by "/" ("a/b/c").
// Objects join, retitle, change parent and leave through the operations every
// object has (below), which reach the framework's reporter. The report
// operations are hooks that accept their calls and do nothing.
//
// Nodes refer to their objects without owning them (an object must be owned
// by a shared_ptr to join). An object that goes away while still in the tree
// counts as removed from then on: its children move up to its parent.
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/foundation/object.h"

class QNReporterNode : public fnd::Subclass<QNReporterNode> {
public:
    static const fnd::Class& class_info();

    fnd::WeakRef obj;                          // the registered object, not owned
    std::string title;
    std::weak_ptr<QNReporterNode> parentNode;  // another object's node, the root, or none
};

class QNReporter : public fnd::Subclass<QNReporter> {
public:
    static const fnd::Class& class_info();
    QNReporter();

    bool isObjExist(const fnd::Object* obj);
    std::shared_ptr<QNReporterNode> findNodeOfObj(const fnd::Object* obj);
    // The titles from below the root down to the object's, joined by "/"; the
    // empty text for an object that is not in the tree.
    std::string getObjPath(const fnd::Object* obj);
    // Joins the object under the root (no parent given), under the parent's
    // node (a parent in the tree) or under nothing (a parent outside it).
    // Nothing for a null object, one already in the tree or one no shared_ptr owns.
    void addObj(fnd::Object* obj, std::string_view title, const fnd::Object* parentObj);
    // The object leaves; its children move up to its parent.
    void removeObj(const fnd::Object* obj);
    void releaseNode(QNReporterNode& node);  // clears its object, title and parent
    // The object's node goes under the parent's node, or under the root when
    // the parent is null or not in the tree. False when the object is not in
    // the tree, and (the tree unchanged) when the parent is the object itself
    // or lies below it.
    bool setParentObj(const fnd::Object* parentObj, const fnd::Object* obj);
    bool setTitle(std::string_view title, const fnd::Object* obj);  // false when not in the tree

    // Report hooks: accepted, nothing is sent.
    void reportActionAtObjParamInfo(const fnd::Object* obj, std::string_view action, const fnd::Value& paramInfo);
    void reportActionAtObjAds(const fnd::Object* obj, std::string_view action, const fnd::Value& ads);

private:
    // Nodes whose objects went away leave as removeObj would take them.
    void dropDeadNodes();
    std::shared_ptr<QNReporterNode> liveNodeOf(const fnd::Object* obj) const;
    void removeNode(const std::shared_ptr<QNReporterNode>& node);

    std::vector<std::shared_ptr<QNReporterNode>> arObjNodes;
    std::shared_ptr<QNReporterNode> rootNode;  // empty title, no object; not listed
};

// The operations every object has for the reporter: each reaches the
// framework's reporter with the receiver as the object, and does nothing
// (false) when the framework has none.
void qn_regQNReporterObj(fnd::Object& self, std::string_view title, const fnd::Object* parentObj);
void qn_unregQNReporterObj(const fnd::Object& self);
bool qn_setQNReporterParentObj(const fnd::Object& self, const fnd::Object* parentObj);
void qn_setQNReporterObjTitle(const fnd::Object& self, std::string_view title);
// Report hooks: accepted, nothing is sent.
void qn_reportQNActionParamInfo(const fnd::Object& self, std::string_view action, const fnd::Value& paramInfo);
void qn_reportQNActionParam(const fnd::Object& self, std::string_view action, const fnd::Value& param);
void qn_reportQNActionAds(const fnd::Object& self, std::string_view action, const fnd::Value& ads);
