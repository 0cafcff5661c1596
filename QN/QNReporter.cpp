/*
 * Maintains a flat list of nodes whose weak parent links form a tree under rootNode, and builds
 * title paths by walking those links upwards. Public lookups and edits go through findNodeOfObj,
 * which first drops the nodes of dead objects, so callers work on a tidied tree. The qn_ functions
 * that change the tree forward to the framework's reporter when there is one.
 */
#include "QN/QNReporter.h"

#include <algorithm>

#include "QN/QNFramework.h"

const fnd::Class& QNReporterNode::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNReporterNode>("QNReporterNode");
    return cls;
}

const fnd::Class& QNReporter::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNReporter>("QNReporter");
    return cls;
}

QNReporter::QNReporter() : rootNode(std::make_shared<QNReporterNode>()) {}

std::shared_ptr<QNReporterNode> QNReporter::liveNodeOf(const fnd::Object* obj) const {
    // A dead node's reference locks to null, which would match a null obj.
    if (!obj) return nullptr;
    for (const auto& node : arObjNodes)
        if (node->obj.lock().get() == obj) return node;
    return nullptr;
}

// The caller must hold the node outside arObjNodes, since std::erase shifts the list's elements
// while comparing them with this reference. Removing b from a/b/c leaves c with the path a/c.
void QNReporter::removeNode(const std::shared_ptr<QNReporterNode>& node) {
    for (const auto& child : arObjNodes)
        if (child->parentNode.lock() == node) child->parentNode = node->parentNode;
    // Has to follow the loop: the children copy node->parentNode, which this clears.
    releaseNode(*node);
    std::erase(arObjNodes, node);
}

void QNReporter::dropDeadNodes() {
    for (;;) {
        // The search starts over after each removal, because erasing from the vector invalidates
        // the iterator.
        auto dead = std::find_if(arObjNodes.begin(), arObjNodes.end(),
                                 [](const auto& node) { return node->obj.expired(); });
        if (dead == arObjNodes.end()) return;
        std::shared_ptr<QNReporterNode> node = *dead;  // kept while its children move up
        removeNode(node);
    }
}

bool QNReporter::isObjExist(const fnd::Object* obj) { return findNodeOfObj(obj) != nullptr; }

std::shared_ptr<QNReporterNode> QNReporter::findNodeOfObj(const fnd::Object* obj) {
    dropDeadNodes();
    return liveNodeOf(obj);
}

std::string QNReporter::getObjPath(const fnd::Object* obj) {
    std::shared_ptr<QNReporterNode> node = findNodeOfObj(obj);
    if (!node) return std::string();
    // For c under b under a under the root, the path grows from c to b/c to a/b/c and stops at the
    // root, which has no parent.
    std::string path = node->title;
    // The topmost node (the root, or a node without parent) is not part of the path.
    for (auto up = node->parentNode.lock(); up && !up->parentNode.expired(); up = up->parentNode.lock())
        path = up->title + "/" + path;
    return path;
}

void QNReporter::addObj(fnd::Object* obj, std::string_view title, const fnd::Object* parentObj) {
    if (!obj || findNodeOfObj(obj)) return;
    auto node = std::make_shared<QNReporterNode>();
    node->obj = obj->weak_from_this();
    if (node->obj.expired()) return;
    node->title = std::string(title);
    // A given parent without a node leaves the link empty, unlike setParentObj, which falls back
    // to the root.
    if (!parentObj)
        node->parentNode = rootNode;
    else
        node->parentNode = liveNodeOf(parentObj);
    arObjNodes.push_back(std::move(node));
}

void QNReporter::removeObj(const fnd::Object* obj) {
    if (std::shared_ptr<QNReporterNode> node = findNodeOfObj(obj)) removeNode(node);
}

void QNReporter::releaseNode(QNReporterNode& node) {
    node.obj.reset();
    node.title.clear();
    node.parentNode.reset();
}

// The loop check starts at the new parent itself, so an object given as its own parent is refused
// too. With b under a, putting a under b walks b, then a, and returns false before any link
// changes.
bool QNReporter::setParentObj(const fnd::Object* parentObj, const fnd::Object* obj) {
    std::shared_ptr<QNReporterNode> node = findNodeOfObj(obj);
    if (!node) return false;
    // liveNodeOf is enough here, since findNodeOfObj has just dropped the dead nodes.
    std::shared_ptr<QNReporterNode> parent = liveNodeOf(parentObj);
    if (!parent) parent = rootNode;
    // A node under itself would make a loop that no path walk leaves.
    for (auto up = parent; up; up = up->parentNode.lock())
        if (up == node) return false;
    node->parentNode = parent;
    return true;
}

bool QNReporter::setTitle(std::string_view title, const fnd::Object* obj) {
    std::shared_ptr<QNReporterNode> node = findNodeOfObj(obj);
    if (!node) return false;
    node->title = std::string(title);
    return true;
}

void QNReporter::reportActionAtObjParamInfo(const fnd::Object*, std::string_view, const fnd::Value&) {}

void QNReporter::reportActionAtObjAds(const fnd::Object*, std::string_view, const fnd::Value&) {}

void qn_regQNReporterObj(fnd::Object& self, std::string_view title, const fnd::Object* parentObj) {
    if (auto reporter = QNFramework::getObj().reporter()) reporter->addObj(&self, title, parentObj);
}

void qn_unregQNReporterObj(const fnd::Object& self) {
    if (auto reporter = QNFramework::getObj().reporter()) reporter->removeObj(&self);
}

bool qn_setQNReporterParentObj(const fnd::Object& self, const fnd::Object* parentObj) {
    auto reporter = QNFramework::getObj().reporter();
    // False covers both a missing reporter and a change that setParentObj refused.
    return reporter && reporter->setParentObj(parentObj, &self);
}

void qn_setQNReporterObjTitle(const fnd::Object& self, std::string_view title) {
    if (auto reporter = QNFramework::getObj().reporter()) reporter->setTitle(title, &self);
}

void qn_reportQNActionParamInfo(const fnd::Object&, std::string_view, const fnd::Value&) {}

void qn_reportQNActionParam(const fnd::Object&, std::string_view, const fnd::Value&) {}

void qn_reportQNActionAds(const fnd::Object&, std::string_view, const fnd::Value&) {}
