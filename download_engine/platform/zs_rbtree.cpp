// Red-black tree whose missing children and root parent are the embedded
// sentinel. The sentinel's own links carry first (left), root (parent) and
// last (right), so the algorithms below never use it as scratch space: the
// erase fix-up tracks the parent of the moved-up node explicitly.
#include "platform/zs_rbtree.h"

#include "platform/zs_memory.h"
#include "platform/zs_result.h"

namespace {

constexpr uint32_t kPoolNodes = 4096;
zs_slab* g_node_slab = nullptr;

int alloc_node(zs_rbtree_node** out_node) {
    void* block = nullptr;
    int result = g_node_slab != nullptr ? zs_slab_alloc(g_node_slab, &block)
                                        : zs_malloc(sizeof(zs_rbtree_node), &block);
    if (result != 0) return result;
    if (block == nullptr) return ZS_ERR_NO_MEMORY;
    *out_node = static_cast<zs_rbtree_node*>(block);
    return 0;
}

void free_node(zs_rbtree_node* node) {
    if (g_node_slab != nullptr) {
        zs_slab_free(g_node_slab, node);
    } else {
        zs_free(node);
    }
}

inline zs_rbtree_node* nil(zs_rbtree* tree) { return &tree->sentinel; }
inline zs_rbtree_node*& root(zs_rbtree* tree) { return tree->sentinel.parent; }

void reset(zs_rbtree* tree) {
    zs_rbtree_node* s = nil(tree);
    s->data = nullptr;
    s->left = s;
    s->parent = s;
    s->right = s;
    s->colour = ZS_RBTREE_BLACK;
    tree->size = 0;
}

// Puts child where node hangs from its parent (or at the root).
void replace_child(zs_rbtree* tree, zs_rbtree_node* node, zs_rbtree_node* child) {
    zs_rbtree_node* parent = node->parent;
    if (parent == nil(tree)) {
        root(tree) = child;
    } else if (parent->left == node) {
        parent->left = child;
    } else {
        parent->right = child;
    }
}

void rotate_left(zs_rbtree* tree, zs_rbtree_node* x) {
    zs_rbtree_node* y = x->right;
    x->right = y->left;
    if (y->left != nil(tree)) y->left->parent = x;
    replace_child(tree, x, y);
    y->parent = x->parent;
    y->left = x;
    x->parent = y;
}

void rotate_right(zs_rbtree* tree, zs_rbtree_node* x) {
    zs_rbtree_node* y = x->left;
    x->left = y->right;
    if (y->right != nil(tree)) y->right->parent = x;
    replace_child(tree, x, y);
    y->parent = x->parent;
    y->right = x;
    x->parent = y;
}

zs_rbtree_node* leftmost(zs_rbtree* tree, zs_rbtree_node* node) {
    while (node->left != nil(tree)) node = node->left;
    return node;
}

zs_rbtree_node* rightmost(zs_rbtree* tree, zs_rbtree_node* node) {
    while (node->right != nil(tree)) node = node->right;
    return node;
}

zs_rbtree_node* predecessor(zs_rbtree* tree, zs_rbtree_node* node) {
    if (node->left != nil(tree)) return rightmost(tree, node->left);
    zs_rbtree_node* parent = node->parent;
    while (parent != nil(tree) && node == parent->left) {
        node = parent;
        parent = parent->parent;
    }
    return parent;
}

void insert_fixup(zs_rbtree* tree, zs_rbtree_node* z) {
    while (z->parent->colour == ZS_RBTREE_RED) {
        zs_rbtree_node* p = z->parent;
        zs_rbtree_node* g = p->parent;
        if (p == g->left) {
            zs_rbtree_node* uncle = g->right;
            if (uncle->colour == ZS_RBTREE_RED) {
                p->colour = ZS_RBTREE_BLACK;
                uncle->colour = ZS_RBTREE_BLACK;
                g->colour = ZS_RBTREE_RED;
                z = g;
                continue;
            }
            if (z == p->right) {
                z = p;
                rotate_left(tree, z);
                p = z->parent;
            }
            p->colour = ZS_RBTREE_BLACK;
            g->colour = ZS_RBTREE_RED;
            rotate_right(tree, g);
        } else {
            zs_rbtree_node* uncle = g->left;
            if (uncle->colour == ZS_RBTREE_RED) {
                p->colour = ZS_RBTREE_BLACK;
                uncle->colour = ZS_RBTREE_BLACK;
                g->colour = ZS_RBTREE_RED;
                z = g;
                continue;
            }
            if (z == p->left) {
                z = p;
                rotate_right(tree, z);
                p = z->parent;
            }
            p->colour = ZS_RBTREE_BLACK;
            g->colour = ZS_RBTREE_RED;
            rotate_left(tree, g);
        }
    }
    root(tree)->colour = ZS_RBTREE_BLACK;
}

bool is_black(zs_rbtree* tree, zs_rbtree_node* node) {
    return node == nil(tree) || node->colour == ZS_RBTREE_BLACK;
}

// x took the place of a removed black node below parent (x may be the sentinel).
void erase_fixup(zs_rbtree* tree, zs_rbtree_node* x, zs_rbtree_node* parent) {
    while (x != root(tree) && is_black(tree, x)) {
        if (x == parent->left) {
            zs_rbtree_node* w = parent->right;
            if (w->colour == ZS_RBTREE_RED) {
                w->colour = ZS_RBTREE_BLACK;
                parent->colour = ZS_RBTREE_RED;
                rotate_left(tree, parent);
                w = parent->right;
            }
            if (is_black(tree, w->left) && is_black(tree, w->right)) {
                w->colour = ZS_RBTREE_RED;
                x = parent;
                parent = parent->parent;
                continue;
            }
            if (is_black(tree, w->right)) {
                w->left->colour = ZS_RBTREE_BLACK;
                w->colour = ZS_RBTREE_RED;
                rotate_right(tree, w);
                w = parent->right;
            }
            w->colour = parent->colour;
            parent->colour = ZS_RBTREE_BLACK;
            w->right->colour = ZS_RBTREE_BLACK;
            rotate_left(tree, parent);
            x = root(tree);
        } else {
            zs_rbtree_node* w = parent->left;
            if (w->colour == ZS_RBTREE_RED) {
                w->colour = ZS_RBTREE_BLACK;
                parent->colour = ZS_RBTREE_RED;
                rotate_right(tree, parent);
                w = parent->left;
            }
            if (is_black(tree, w->left) && is_black(tree, w->right)) {
                w->colour = ZS_RBTREE_RED;
                x = parent;
                parent = parent->parent;
                continue;
            }
            if (is_black(tree, w->left)) {
                w->right->colour = ZS_RBTREE_BLACK;
                w->colour = ZS_RBTREE_RED;
                rotate_left(tree, w);
                w = parent->left;
            }
            w->colour = parent->colour;
            parent->colour = ZS_RBTREE_BLACK;
            w->left->colour = ZS_RBTREE_BLACK;
            rotate_right(tree, parent);
            x = root(tree);
        }
    }
    if (x != nil(tree)) x->colour = ZS_RBTREE_BLACK;
}

void free_subtree(zs_rbtree* tree, zs_rbtree_node* node) {
    while (node != nil(tree)) {
        free_subtree(tree, node->right);
        zs_rbtree_node* left = node->left;
        free_node(node);
        node = left;
    }
}

}  // namespace

int zs_rbtree_init(zs_rbtree* tree, zs_compare_func compare) {
    tree->compare = compare;
    reset(tree);
    return 0;
}

int zs_rbtree_insert(zs_rbtree* tree, void* item) {
    zs_rbtree_node* parent = nil(tree);
    zs_rbtree_node* x = root(tree);
    int order = 0;
    while (x != nil(tree)) {
        parent = x;
        order = tree->compare(item, x->data);
        if (order == 0) return ZS_ERR_ALREADY_PRESENT;
        x = order < 0 ? x->left : x->right;
    }
    zs_rbtree_node* z = nullptr;
    int result = alloc_node(&z);
    if (result != 0) return result;
    z->data = item;
    z->left = nil(tree);
    z->right = nil(tree);
    z->parent = parent;
    z->colour = ZS_RBTREE_RED;
    zs_rbtree_node* s = nil(tree);
    if (parent == nil(tree)) {
        root(tree) = z;
        s->left = z;
        s->right = z;
    } else if (order < 0) {
        parent->left = z;
        if (parent == s->left) s->left = z;
    } else {
        parent->right = z;
        if (parent == s->right) s->right = z;
    }
    ++tree->size;
    insert_fixup(tree, z);
    return 0;
}

int zs_rbtree_find_node(zs_rbtree* tree, void* item, zs_rbtree_node** out_node) {
    zs_rbtree_node* x = root(tree);
    while (x != nil(tree)) {
        int order = tree->compare(item, x->data);
        if (order == 0) break;
        x = order < 0 ? x->left : x->right;
    }
    *out_node = x;
    return 0;
}

int zs_rbtree_find(zs_rbtree* tree, void* item, void** out_data) {
    zs_rbtree_node* node = nullptr;
    zs_rbtree_find_node(tree, item, &node);
    *out_data = node->data;  // the sentinel's data is null
    return 0;
}

int zs_rbtree_erase(zs_rbtree* tree, void* item) {
    zs_rbtree_node* node = nullptr;
    zs_rbtree_find_node(tree, item, &node);
    if (node == nil(tree)) return ZS_ERR_NOT_PRESENT;
    return zs_rbtree_erase_node(tree, node);
}

int zs_rbtree_erase_node(zs_rbtree* tree, zs_rbtree_node* z) {
    zs_rbtree_node* s = nil(tree);
    if (z == s) return ZS_ERR_END_MARKER;
    if (z == s->left) s->left = zs_iterator_next(tree, z);
    if (z == s->right) s->right = predecessor(tree, z);

    zs_rbtree_node* x;
    zs_rbtree_node* x_parent;
    int32_t removed_colour;
    if (z->left == s || z->right == s) {
        x = z->left == s ? z->right : z->left;
        x_parent = z->parent;
        if (x != s) x->parent = z->parent;
        replace_child(tree, z, x);
        removed_colour = z->colour;
    } else {
        // Two children: the successor y takes z's place and colour.
        zs_rbtree_node* y = leftmost(tree, z->right);
        x = y->right;
        removed_colour = y->colour;
        if (y == z->right) {
            x_parent = y;
        } else {
            x_parent = y->parent;
            if (x != s) x->parent = y->parent;
            y->parent->left = x;
            y->right = z->right;
            z->right->parent = y;
        }
        y->left = z->left;
        z->left->parent = y;
        replace_child(tree, z, y);
        y->parent = z->parent;
        y->colour = z->colour;
    }
    if (removed_colour == ZS_RBTREE_BLACK) erase_fixup(tree, x, x_parent);
    --tree->size;
    if (tree->size == 0) {
        s->left = s;
        s->parent = s;
        s->right = s;
    }
    free_node(z);
    return 0;
}

int zs_rbtree_clear(zs_rbtree* tree) {
    free_subtree(tree, root(tree));
    reset(tree);
    return 0;
}

zs_rbtree_node* zs_iterator_next(zs_rbtree* tree, zs_rbtree_node* node) {
    if (node == nil(tree)) return node;
    if (node->right != nil(tree)) return leftmost(tree, node->right);
    zs_rbtree_node* parent = node->parent;
    while (parent != nil(tree) && node == parent->right) {
        node = parent;
        parent = parent->parent;
    }
    return parent;
}

void* zs_iterator_data(zs_rbtree_node* node) { return node->data; }

int zs_rbtree_node_pool_init() {
    if (g_node_slab != nullptr) return 0;
    zs_slab* slab = nullptr;
    int result = zs_create_slab(sizeof(zs_rbtree_node), kPoolNodes, 0, &slab);
    if (result == 0) g_node_slab = slab;
    return result;
}

int zs_rbtree_node_pool_uninit() {
    if (g_node_slab == nullptr) return 0;
    int result = zs_destroy_slab(g_node_slab);
    g_node_slab = nullptr;
    return result;
}
