/*
 * Shows one page of the cloud space: a title bar and tip pictures around a list that does its own
 * loading. The same class serves the task list and, with taskIdNumber set, the files of one BT
 * task, pushed as a further page. The list is built on appearance once the login check passes, and
 * calls back through its parent link to change the tip or open a folder. taskIdNumber and
 * currentTitle must be set before the page's view loads.
 */
#include "iVistelUI/Farcel/iPhoneFarcelViewController.h"

#include "QN/QNCommonKits.h"
#include "QN/QNFramework.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "QN/QNUI/UIScrollView+QNUI.h"
#include "host/ui/text.h"
#include "host/ui/navigation.h"
#include "iVistelLogic/Report/ReportManager.h"

using fnd::Value;

namespace {

constexpr int kModuleUser = 13;

struct TipImage {
    const char* name;
    float width, height;
};
const TipImage kNoFileImage = {"farcel_no_file", 200, 138};
const TipImage kNoNetworkImage = {"farcel", 121, 158};
const TipImage kNotVipImage = {"farcel_not_vip", 245, 138};

}  // namespace

const fnd::Class& iPhoneFarcelViewController::class_info() {
    using Page = iPhoneFarcelViewController;
    static const fnd::Class cls = fnd::Class::make<Page, ui::ViewController>("iPhoneFarcelViewController", [](auto& ops) {
        // The two setters receive the views the layout connects by name; the click and tap
        // selectors are the ones the layout gives its buttons and recognizer.
        ops.def("setTableContainerView:", [](Page& p, const Value& v) { p.tableContainerView = v.object_as<ui::View>(); });
        ops.def("setTitleLabel:", [](Page& p, const Value& v) { p.titleLabel = v.object_as<ui::Label>(); });
        ops.def("backButtonClicked:", [](Page& p) { p.backButtonClicked(); });
        ops.def("logoutButtonClicked:", [](Page& p) { p.logoutButtonClicked(); });
        ops.def("tapTitleBar:", [](Page& p) { p.tapTitleBar(); });
        ops.def("showImgTip:", [](Page& p, const Value& v) { p.showImgTip(v.int_value()); });
        ops.def("showFileListWithParam:", [](Page& p, const Value& v) { p.showFileListWithParam(v); });
    });
    return cls;
}

// The layout must be registered before the view loads by this name. Registration runs once,
// however many pages are created.
iPhoneFarcelViewController::iPhoneFarcelViewController() : Subclass(kLayoutName) { registerFarcelLayouts(); }

iPhoneFarcelViewController::~iPhoneFarcelViewController() = default;

void iPhoneFarcelViewController::viewDidLoad() {
    if (titleLabel) {
        if (taskIdNumber) {
            titleLabel->setText(fnd::UString(currentTitle));
            titleLabel->setFont(ui::Font::system(17));
        } else {
            titleLabel->setText(fnd::UString(kTopTitle));
            titleLabel->setFont(ui::Font::bold_system(20));
        }
    }
    initTipViews();
}

// Prepares the three pictures, centred across the view, without attaching them. In a view 320 wide
// the no-file picture starts at (320 - 200) / 2 = 60.
void iPhoneFarcelViewController::initTipViews() {
    const float width = view().bounds().size.width;
    auto make = [width](const TipImage& image) {
        auto tip = std::make_shared<ui::ImageView>(
            ui::Rect((width - image.width) / 2, kTipTop, image.width, image.height));
        tip->setImage(qn_imageNamed(image.name));
        tip->setClipsToBounds(true);
        return tip;
    };
    noFileTipView = make(kNoFileImage);
    noNetworkTipView = make(kNoNetworkImage);
    notVipTipView = make(kNotVipImage);
}

void iPhoneFarcelViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    qn_loadLogicModule(kModuleUser);
    Value login = qn_protoCallGet("isLogined:", Value());
    // Checked at each appearance: nil or a first entry other than 1 sends the user back to the
    // root page, and no list is built.
    if (login.is_nil() || login.at(0).int_value() != 1) {
        if (ui::NavigationController* navigation = navigationController()) navigation->popToRootViewControllerAnimated(true);
        return;
    }
    // Later appearances keep the list and its rows. After viewDidUnload has dropped it, the next
    // appearance builds a new one.
    if (!farcelTableViewController_) {
        auto list = std::make_shared<iPhoneFarcelTableViewController>();
        list->parent = std::static_pointer_cast<iPhoneFarcelViewController>(shared_from_this());
        list->taskIdNumber = taskIdNumber;
        // Stored before the view loads, because the list's viewDidLoad may call showImgTip, which
        // shows nothing while this field is empty.
        farcelTableViewController_ = list;
        // The list's view loads here, after its page and folder are known.
        ui::View& listView = list->view();
        listView.setFrame(tableContainerView ? tableContainerView->frame() : view().bounds());
        listView.setBackgroundColor(ui::Color::clear());
        list->tableView().setBackgroundColor(ui::Color::clear());
        list->tableView().setBackgroundView(nullptr);
        list->tableView().setSeparatorColor(ui::Color::clear());
        view().addSubview(list->viewRef());
        // The list's own call during viewDidLoad came before its view had a superview to carry the
        // overlay, so it is repeated here.
        list->showLoading(true);
    }
    ReportManager::sharedInstance()->reportPV(kPageType, Value::array({Value(reportId())}), Value());
}

void iPhoneFarcelViewController::viewDidUnload() {
    ui::ViewController::viewDidUnload();
    farcelTableViewController_.reset();
}

// Takes down the current tip first, so at most one is up; kNoTip just clears. shownTip_ gets a
// kind only once its picture is attached, and stays kNoTip when the list is absent or not loaded.
void iPhoneFarcelViewController::showImgTip(int kind) {
    shownTip_ = kNoTip;
    for (const auto& tip : {noFileTipView, notVipTipView, noNetworkTipView})
        if (tip) QNCommonKits::removeImageTip(tip.get());
    std::shared_ptr<ui::ImageView> tip = kind == kNoFile ? noFileTipView
                                         : kind == kNotVip ? notVipTipView
                                         : kind == kNoNetwork ? noNetworkTipView
                                                              : nullptr;
    if (!tip || !farcelTableViewController_ || !farcelTableViewController_->isViewLoaded()) return;
    QNCommonKits::appendImageTip(tip, &farcelTableViewController_->view());
    shownTip_ = kind;
}

void iPhoneFarcelViewController::showFileListWithParam(const Value& param) {
    auto page = std::make_shared<iPhoneFarcelViewController>();
    // Having this id is what makes the new page and its list show a folder; both fields are set
    // before the push, as viewDidLoad reads them for the title.
    page->taskIdNumber = param.at(1).uint64_value();
    page->currentTitle = param.at(0).text();
    if (ui::NavigationController* navigation = navigationController()) navigation->pushViewController(page, true);
}

void iPhoneFarcelViewController::backButtonClicked() {
    if (ui::NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// Leaves for the root page without looking at the outcome of the logout request.
void iPhoneFarcelViewController::logoutButtonClicked() {
    qn_protoCallReq("logout:", Value());
    if (ui::NavigationController* navigation = navigationController()) navigation->popToRootViewControllerAnimated(true);
}

void iPhoneFarcelViewController::tapTitleBar() {
    if (farcelTableViewController_ && farcelTableViewController_->isViewLoaded())
        qn_scrollToTopAnimated(&farcelTableViewController_->tableView(), true);
}
