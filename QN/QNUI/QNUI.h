// The view kit of the framework (library qn_ui): the kit's alert, the
// framework's progress and message boxes, the view, image, label and
// controller operations, the navigation controllers and bar, the modal
// presenter, the loading indicator and toast, the tab bar controller and
// bar, the sectioned table controller, the mask overlay, the progress and
// rating views, the check controls, search bar, go-to-top button and label
// widgets, and the view share of QNCommonKits.
#pragma once

// Gives the framework the kit's classes of its view services (the progress
// box, the message box and the modal presenter) and registers the kit's
// layout "QNNavigationBar". The shell calls it before it makes the services
// with initPropertyOfType; tests call it likewise. It also registers the
// layouts "QNTabBar" and "QNOverlayViewController" and makes the title and
// image setters of every tab-bar item inert. Main thread.
void qn_ui_install();
