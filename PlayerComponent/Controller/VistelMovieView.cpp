/*
 * Registers the view class by name and logs the view's address at its end and its window on a
 * move, where a null window means it was taken out of one.
 */
#include "PlayerComponent/Controller/VistelMovieView.h"

#include "QN/qnzv_log.h"

const fnd::Class& VistelMovieView::class_info() {
    static const fnd::Class cls = fnd::Class::make<VistelMovieView, ui::View>("VistelMovieView");
    return cls;
}

VistelMovieView::~VistelMovieView() {
    qnzv_log_info(PAGE_PLAYER, "%s:%d dealloc,address:%p", __FILE__, __LINE__, static_cast<void*>(this));
}

void VistelMovieView::didMoveToWindow() {
    qnzv_log_info(PAGE_PLAYER, "%s:%d didMoveToWindow window:%p", __FILE__, __LINE__, static_cast<void*>(window()));
}
