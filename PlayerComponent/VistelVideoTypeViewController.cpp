#include "PlayerComponent/VistelVideoTypeViewController.h"

#include "host/ui/device.h"
#include "host/ui/layout.h"

namespace {

constexpr const char* kSelectRow = "tableView:selectRow:";
constexpr const char* kDismissPopover = "tableViewControllerDidDismissPopover:";

bool answers(const std::shared_ptr<VistelTableViewDelegate>& d, const char* selector) {
    auto* object = dynamic_cast<fnd::Object*>(d.get());
    return object && object->responds_to(selector);
}

bool is_phone() { return ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::phone; }

// Level 4 first, as the flags come.
const char* const kLevelNames[VistelVideoTypeViewController::kLevels] = {"超清(1080p)", "高清(720p)", "标清(480p)",
                                                                         "流畅(320p)"};

std::vector<std::string> level_images(const char* suffix) {
    std::vector<std::string> names;
    for (const char* level : {"low", "standard", "high", "super_high"})
        names.push_back(std::string("movie_") + level + "_" + suffix);
    return names;
}

}  // namespace

bool vistel_tellSelectRow(const VistelTableViewDelegateRef& delegate, ui::ViewController& picker, int value) {
    std::shared_ptr<VistelTableViewDelegate> d = delegate.lock();
    if (!answers(d, kSelectRow)) return false;
    d->tableViewSelectRow(picker, value);
    return true;
}

bool vistel_tellDismissPopover(const VistelTableViewDelegateRef& delegate, ui::ViewController& picker) {
    std::shared_ptr<VistelTableViewDelegate> d = delegate.lock();
    if (!answers(d, kDismissPopover)) return false;
    d->tableViewControllerDidDismissPopover(picker);
    return true;
}

ui::Button* vistel_pickerRowButton(ui::TableViewCell& cell) {
    if (auto* button = dynamic_cast<ui::Button*>(cell.contentView().viewWithTag(kPickerRowButtonTag))) return button;
    for (const std::shared_ptr<ui::View>& view : cell.contentView().subviews())
        if (auto* button = dynamic_cast<ui::Button*>(view.get())) return button;
    return nullptr;
}

ui::Color vistel_pickerSelectedColour() { return ui::Color::rgba(0, 194 / 255.f, 1); }

// Class tables

const std::vector<fnd::UString>& VistelVideoTypeViewController::buttonTitles() {
    static const std::vector<fnd::UString> titles{fnd::UString("流畅"), fnd::UString("标清"), fnd::UString("高清"),
                                                  fnd::UString("超清")};
    return titles;
}

const std::vector<std::string>& VistelVideoTypeViewController::enableNormalImageNames() {
    static const std::vector<std::string> names = level_images("normal");
    return names;
}

const std::vector<std::string>& VistelVideoTypeViewController::enableHighlightImageNames() {
    static const std::vector<std::string> names = level_images("hover");
    return names;
}

const std::vector<std::string>& VistelVideoTypeViewController::disableImageNames() {
    static const std::vector<std::string> names = level_images("no");
    return names;
}

const std::string& VistelVideoTypeViewController::disableStandardImageName() {
    static const std::string name = "movie_standard_no";
    return name;
}

// The picker

const fnd::Class& VistelVideoTypeViewController::class_info() {
    static const fnd::Class cls = fnd::Class::make<VistelVideoTypeViewController, ui::ViewController>(
        "VistelVideoTypeViewController", [](auto& ops) {
            ops.def("clickedButtonInCell:", [](VistelVideoTypeViewController& c, const fnd::Value& sender) {
                if (auto button = sender.object_as<ui::View>()) c.clickedButtonInCell(*button);
            });
            ops.def("clickedBackground:", [](VistelVideoTypeViewController& c) { c.clickedBackground(); });
            static const char* const contents[kLevels] = {"setContentView1:", "setContentView2:", "setContentView3:",
                                                          "setContentView4:"};
            static const char* const tables[kLevels] = {"setTableView1:", "setTableView2:", "setTableView3:",
                                                        "setTableView4:"};
            for (size_t i = 0; i < kLevels; ++i) {
                ops.def(contents[i], [i](VistelVideoTypeViewController& c, const fnd::Value& v) {
                    c.contentViews_[i] = v.object_as<ui::View>();
                });
                ops.def(tables[i], [i](VistelVideoTypeViewController& c, const fnd::Value& v) {
                    c.tableViews_[i] = v.object_as<ui::TableView>();
                });
            }
            ops.def("setTableView:", [](VistelVideoTypeViewController& c, const fnd::Value& v) {
                c.tableView_ = v.object_as<ui::TableView>();
            });
        });
    return cls;
}

VistelVideoTypeViewController::VistelVideoTypeViewController()
    : Subclass(is_phone() ? "VistelVideoTypeViewController_iPhone" : "VistelVideoTypeViewController"),
      isIphoneDevice_(is_phone()) {
    registerPlayerPickerLayouts();
    for (const char* name : kLevelNames) levelNamesArray_.emplace_back(name);
}

void VistelVideoTypeViewController::setMovieLevelsArray(std::vector<unsigned> flags) {
    movieLevelsArray_ = std::move(flags);
    levelDatasArray_.clear();
    const int n = int(movieLevelsArray_.size());
    for (int i = 0; i < n && i < int(levelNamesArray_.size()); ++i) {
        if ((movieLevelsArray_[size_t(i)] & 0xffu) == 0) continue;
        auto row = std::make_shared<MovieLevelData>();
        row->name = levelNamesArray_[size_t(i)];
        row->available = true;
        row->movieLevel = n - i;
        row->indexTableView = int(levelDatasArray_.size());
        levelDatasArray_.push_back(std::move(row));
    }
}

void VistelVideoTypeViewController::viewDidLoad() {
    auto self = std::static_pointer_cast<VistelVideoTypeViewController>(shared_from_this());
    if (auto* owner = dynamic_cast<ui::ViewController*>(delegate_.lock().get())) {
        const ui::Rect f = owner->view().frame();
        view().setFrame(ui::Rect((f.size.width - kLayoutWidth) / 2, f.origin.y, f.size.width, f.size.height));
    }
    for (const std::shared_ptr<ui::TableView>& table : tableViews_) {
        if (!table) continue;
        table->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self));
        table->setDelegate(std::weak_ptr<ui::TableViewDelegate>(self));
        table->setBackgroundColor(ui::Color::clear());
        table->setSeparatorColor(ui::Color::clear());
        table->setScrollEnabled(false);
    }
    updateViewByArray(levelDatasArray_);
}

void VistelVideoTypeViewController::viewDidUnload() {
    contentViews_ = {};
    tableViews_ = {};
    tableView_ = nullptr;
}

void VistelVideoTypeViewController::updateViewByArray(const std::vector<std::shared_ptr<MovieLevelData>>& rows) {
    const int c = int(rows.size());
    if (c < 1 || c > kLevels) return;
    for (int n = 1; n <= kLevels; ++n)
        if (ui::View* content = contentView(n)) content->setHidden(n != c);
}

int VistelVideoTypeViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
    return int(levelDatasArray_.size());
}

std::shared_ptr<ui::TableViewCell> VistelVideoTypeViewController::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                                                ui::IndexPath path) {
    const char* identifier = isIphoneDevice_ ? "MovieTypeTableCellView_iPhone" : "MovieTypeTableCellView";
    std::shared_ptr<ui::TableViewCell> cell = table.dequeueReusableCellWithIdentifier(identifier);
    if (!cell) {
        if (auto objects = ui::loadLayout(identifier, shared_from_this()); objects && !objects->empty())
            cell = std::dynamic_pointer_cast<ui::TableViewCell>(objects->back());
        if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::default_style, identifier);
    }
    const MovieLevelData& row = *levelDatasArray_.at(size_t(path.row));
    if (ui::Button* button = vistel_pickerRowButton(*cell)) {
        button->setTag(path.row);
        button->addTarget(shared_from_this(), "clickedButtonInCell:", ui::ControlEventTouchUpInside);
        button->setTitle(row.name, ui::ControlStateNormal);
        const ui::Color colour = !row.available                             ? ui::Color::gray()
                                 : unsigned(row.movieLevel) == movieLevel_ ? vistel_pickerSelectedColour()
                                                                            : ui::Color::white();
        button->setTitleColor(colour, ui::ControlStateNormal);
        button->setTitleColor(colour, ui::ControlStateHighlighted);
    }
    cell->setBackgroundColor(ui::Color::clear());
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::none);
    return cell;
}

void VistelVideoTypeViewController::clickedButtonInCell(ui::View& button) {
    const int index = button.tag();
    if (index < 0 || index >= int(levelDatasArray_.size())) return;
    const MovieLevelData& row = *levelDatasArray_[size_t(index)];
    if (!row.available) return;
    if (unsigned(row.movieLevel) == movieLevel_) {
        clickedBackground();
        return;
    }
    vistel_tellSelectRow(delegate_, *this, row.movieLevel);
}

void VistelVideoTypeViewController::clickedBackground() {
    // The view may be the last hold on this controller's caller: keep it while telling.
    auto keep = shared_from_this();
    if (isViewLoaded()) view().removeFromSuperview();
    vistel_tellDismissPopover(delegate_, *this);
}
