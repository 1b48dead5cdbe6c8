#include "app/main_window.h"
#include "app/theme.h"
#include "config.h"
#include "support/screenshot_child.h"
#include "support/db_fixture.h"
#include "support/fake_shell.h"
#include "support/fake_views.h"
#include "support/palette_markers.h"
#include "support/style_sheets.h"
#include "support/test_main.h"
#include "views/view_styles.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <cstdlib>
#include <memory>

using namespace norvellix;
using namespace norvellix::test;

namespace {

bool same_icon(const QIcon &a, const QIcon &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a.pixmap(16, 16).toImage() == b.pixmap(16, 16).toImage();
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<DbFixture> fixture_;
    std::unique_ptr<FakeViewFactory> views_;

    // A window with all five pages built, as the tests of the pages' order and hand-over need.
    std::unique_ptr<MainWindow> build(AppLockFacade *app_lock = nullptr)
    {
        return std::make_unique<MainWindow>(*views_, app_lock, MainWindow::page_keys());
    }

private Q_SLOTS:
    void init()
    {
        fixture_ = std::make_unique<DbFixture>();
        views_ = std::make_unique<FakeViewFactory>();
    }
    void cleanup()
    {
        views_.reset();
        fixture_.reset();
    }

    void pages_are_the_five_views_in_order()
    {
        const auto window = build();
        QCOMPARE(window->objectName(), QStringLiteral("main-window"));
        QCOMPARE(window->styleSheet(), window->_global_stylesheet());
        QCOMPARE(window->tabs->styleSheet(), window->_tab_stylesheet());
        QCOMPARE(window->tabs->tabPosition(), QTabWidget::North);
        QVERIFY(window->tabs->documentMode());

        const QStringList titles { "DASHBOARD", "ANALYTICS", "FOCUS", "APP LOCK", "SETTINGS" };
        const QList<QStyle::StandardPixmap> icons { QStyle::SP_ComputerIcon, QStyle::SP_FileDialogDetailedView,
            QStyle::SP_MediaPlay, QStyle::SP_MessageBoxWarning, QStyle::SP_FileDialogContentsView };
        const QList<QWidget *> pages { window->dashboard_view, window->analytics_view, window->focus_view,
            window->app_lock_view, window->settings_view };
        QCOMPARE(window->tabs->count(), 5);
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(window->tabs->tabText(i), titles[i]);
            QCOMPARE(window->tabs->widget(i), pages[i]);
            // The standard icon, or on the dark theme a black glyph of it recoloured (see tab_icons_stand_out).
            QCOMPARE(window->tabs->tabIcon(i).isNull(), QApplication::style()->standardIcon(icons[i]).isNull());
            QVERIFY(!window->tabs->tabIcon(i).isNull());
        }
        QCOMPARE(views_->log->calls,
            QStringList({ "dashboard_view construct", "analytics_view construct", "focus_view construct",
                "app_lock_view construct", "settings_view construct" }));
        QCOMPARE(views_->focus->constructed_with, nullptr);
        QCOMPARE(views_->app_lock->constructed_with, nullptr);

        auto *layout = qobject_cast<QVBoxLayout *>(window->layout());
        QVERIFY(layout);
        QCOMPARE(layout->contentsMargins(), QMargins(16, 16, 16, 16));
        QCOMPARE(layout->spacing(), 16);
        QCOMPARE(layout->itemAt(1)->widget(), window->tabs);
    }

    void focus_and_app_lock_views_get_the_windows_facade()
    {
        FakeAppLockFacade facade(views_->log);
        const auto window = build(&facade);
        QCOMPARE(window->app_lock_system, &facade);
        QCOMPARE(views_->focus->constructed_with, &facade);
        QCOMPARE(views_->app_lock->constructed_with, &facade);
    }

    void tab_icon_without_style_is_empty()
    {
        QVERIFY(MainWindow::_tab_icon(nullptr, QStyle::SP_ComputerIcon).isNull());
    }

    void header_holds_logo_only_when_it_loads_data()
    {
        QTest::addColumn<QByteArray>("logo"); // "" for no file
        QTest::addColumn<bool>("shown");
        QTest::newRow("no file") << QByteArray() << false;
        QTest::newRow("unreadable picture") << QByteArray("not a picture") << false;
        QTest::newRow("picture") << QByteArray("png") << true;
    }
    void header_holds_logo_only_when_it_loads()
    {
        QFETCH(QByteArray, logo);
        QFETCH(bool, shown);
        if (!logo.isEmpty()) {
            QVERIFY(QDir().mkpath(config().RESOURCES_DIR + QStringLiteral("/logo")));
            if (logo == "png") {
                QImage picture(100, 200, QImage::Format_ARGB32);
                picture.fill(Qt::red);
                QVERIFY(picture.save(MainWindow::logo_path(), "PNG"));
            } else {
                QFile file(MainWindow::logo_path());
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(logo);
            }
        }
        const auto window = build();
        auto *header = qobject_cast<QHBoxLayout *>(window->layout()->itemAt(0)->layout());
        QVERIFY(header);
        QCOMPARE(header->spacing(), 20);
        // The note is there, hidden until a message comes.
        QCOMPARE(header->count(), shown ? 5 : 4);
        int next = 0;
        if (shown) {
            auto *frame = qobject_cast<QFrame *>(header->itemAt(next++)->widget());
            QVERIFY(frame);
            auto *label = frame->findChild<QLabel *>();
            QVERIFY(label);
            QCOMPARE(label->pixmap().size(), QSize(22, 44));
        }
        auto *title = qobject_cast<QLabel *>(header->itemAt(next++)->widget());
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("NORVELLIX"));
        QVERIFY(header->itemAt(next++)->spacerItem());
        auto *note = qobject_cast<QLabel *>(header->itemAt(next++)->widget());
        QVERIFY(note);
        QCOMPARE(note->objectName(), QStringLiteral("window-note"));
        QVERIFY(note->isHidden());
        auto *chip = qobject_cast<QLabel *>(header->itemAt(next++)->widget());
        QVERIFY(chip);
        QCOMPARE(chip->text(), QStringLiteral("v2.1.2"));
        const Palette &colors = config().COLORS;
        for (const QString &part : { QStringLiteral("font-size: 26px"), QStringLiteral("font-weight: 900"),
                 QStringLiteral("color: ") + colors["text_primary"], QStringLiteral("letter-spacing: 1.5px"),
                 QStringLiteral("background: transparent") })
            QVERIFY2(title->styleSheet().contains(part), qPrintable(part));
        for (const QString &part : { QStringLiteral("color: ") + colors["text_secondary"],
                 QStringLiteral("font-size: 12px"), QStringLiteral("font-weight: 700"),
                 QStringLiteral("background: ") + colors["soft_surface"], QStringLiteral("padding: 6px 12px"),
                 QStringLiteral("border-radius: 8px"), QStringLiteral("border: 1px solid ") + colors["border"] })
            QVERIFY2(chip->styleSheet().contains(part), qPrintable(part));
    }

    void set_active_tab_takes_the_exact_keys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("expected");
        QTest::newRow("dashboard") << "dashboard" << 0;
        QTest::newRow("analytics") << "analytics" << 1;
        QTest::newRow("focus") << "focus" << 2;
        QTest::newRow("app_lock") << "app_lock" << 3;
        QTest::newRow("settings") << "settings" << 4;
        QTest::newRow("capitals") << "APP_LOCK" << 1;
        QTest::newRow("blank for underscore") << "app lock" << 1;
        QTest::newRow("field name") << "app_lock_view" << 1;
        QTest::newRow("empty") << "" << 1;
        QTest::newRow("title case") << "Dashboard" << 1;
    }
    void set_active_tab_takes_the_exact_keys()
    {
        QFETCH(QString, key);
        QFETCH(int, expected);
        const auto window = build();
        window->tabs->setCurrentIndex(1);
        window->set_active_tab(key);
        QCOMPARE(window->tabs->currentIndex(), expected);
    }

    void refresh_all_runs_in_page_order()
    {
        const auto window = build();
        views_->log->calls.clear();
        window->refresh_all();
        QCOMPARE(views_->log->calls,
            QStringList({ "dashboard_view refresh", "analytics_view refresh", "focus_view refresh",
                "app_lock_view refresh", "settings_view refresh" }));
    }

    void refresh_all_stops_at_the_first_failure()
    {
        const auto window = build();
        views_->log->calls.clear();
        views_->log->failures.insert(QStringLiteral("analytics_view refresh"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, window->refresh_all());
        QCOMPARE(views_->log->calls, QStringList({ "dashboard_view refresh", "analytics_view refresh" }));
    }

    void set_app_lock_system_hands_over_app_lock_view_first()
    {
        FakeAppLockFacade facade(views_->log);
        const auto window = build();
        views_->log->calls.clear();
        window->set_app_lock_system(&facade);
        QCOMPARE(window->app_lock_system, &facade);
        QCOMPARE(
            views_->log->calls, QStringList({ "app_lock_view set_app_lock_system", "focus_view set_app_lock_system" }));
        QCOMPARE(views_->app_lock->app_lock_system, &facade);
        QCOMPARE(views_->focus->app_lock_system, &facade);
    }

    void failed_hand_over_leaves_focus_view_without_facade()
    {
        FakeAppLockFacade facade(views_->log);
        const auto window = build();
        views_->log->failures.insert(QStringLiteral("app_lock_view set_app_lock_system"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, window->set_app_lock_system(&facade));
        QCOMPARE(window->app_lock_system, &facade);
        QCOMPARE(views_->focus->app_lock_system, nullptr);
    }

    void failing_view_fails_the_window_data()
    {
        QTest::addColumn<QString>("view");
        for (const char *view : { "dashboard", "analytics", "focus", "app_lock", "settings" })
            QTest::newRow(view) << QString::fromLatin1(view);
    }
    void failing_view_fails_the_window()
    {
        QFETCH(QString, view);
        views_->log->failures.insert(view + QStringLiteral("_view construct"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, build());
        QCOMPARE(views_->log->calls.last(), view + QStringLiteral("_view construct"));
    }

    void themes_differ_only_in_colour_texts()
    {
        Config &cfg = config();
        const Palette markers = marker_palette(cfg.THEMES.value(QStringLiteral("dark")));
        cfg.COLORS = markers;
        const auto templ = build();
        const QString global = templ->_global_stylesheet();
        const QString tab = templ->_tab_stylesheet();
        const QStringList labels { templ->findChildren<QLabel *>().at(0)->styleSheet(),
            templ->findChildren<QLabel *>().at(1)->styleSheet() };

        for (const QString &theme : { QStringLiteral("dark"), QStringLiteral("light") }) {
            cfg.set_theme(theme);
            const auto window = build();
            QCOMPARE(window->styleSheet(), fill_markers(global, markers, cfg.COLORS));
            QCOMPARE(window->tabs->styleSheet(), fill_markers(tab, markers, cfg.COLORS));
            const QList<QLabel *> header_labels = window->findChildren<QLabel *>();
            QCOMPARE(header_labels.at(0)->styleSheet(), fill_markers(labels.at(0), markers, cfg.COLORS));
            QCOMPARE(header_labels.at(1)->styleSheet(), fill_markers(labels.at(1), markers, cfg.COLORS));
        }
        cfg.set_theme(QStringLiteral("dark"));
        QVERIFY(build()->styleSheet().contains(QStringLiteral("background: rgba(255,255,255,0.06)")));
    }

    void tab_icons_stand_out_data() { add_theme_rows(); }
    void tab_icons_stand_out()
    {
        QFETCH(QString, theme);
        config().set_theme(theme);
        const auto window = build();
        const QColor background(config().COLORS["dark"]);
        const QList<QStyle::StandardPixmap> icons { QStyle::SP_ComputerIcon, QStyle::SP_FileDialogDetailedView,
            QStyle::SP_MediaPlay, QStyle::SP_MessageBoxWarning, QStyle::SP_FileDialogContentsView };
        for (int i = 0; i < window->tabs->count(); ++i) {
            // Legible as they are on the light tabs.
            if (theme == QLatin1String("light"))
                QVERIFY(same_icon(window->tabs->tabIcon(i), QApplication::style()->standardIcon(icons[i])));
            const double share = icon_contrast_share(window->tabs->tabIcon(i), background, 16);
            QVERIFY2(
                share >= 0.2, qPrintable(window->tabs->tabText(i) + QStringLiteral(": ") + QString::number(share)));
        }
        config().set_theme(QStringLiteral("dark"));
    }

    void style_sheets_have_their_rules_in_order()
    {
        const auto window = build();
        QCOMPARE(selectors(window->_global_stylesheet()),
            QStringList({ "QWidget#main-window", "QWidget", "QLabel",
                "QScrollArea, QScrollArea > QWidget, QScrollArea > QWidget > QWidget",
                "QLineEdit, QComboBox, QListWidget", "QScrollBar:vertical", "QScrollBar::handle:vertical",
                "QScrollBar::handle:vertical:hover" }));
        QCOMPARE(selectors(window->_tab_stylesheet()),
            QStringList(
                { "QTabBar::tab", "QTabBar::tab:selected", "QTabBar::tab:hover:!selected", "QTabWidget::pane" }));
        const Palette &c = config().COLORS;
        const QString global = window->_global_stylesheet();
        QVERIFY(global.contains(QStringLiteral("qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 ") + c["dark"]
            + QStringLiteral(", stop:1 ") + c["surface_alt"] + QStringLiteral(")")));
        QVERIFY(global.contains(QStringLiteral("\"Segoe UI\", \"Inter\", \"SF Pro Display\"")));
        QVERIFY(window->_tab_stylesheet().contains(QStringLiteral("border-bottom: 3px solid ") + c["primary"]));
    }
};

class TestTheme : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void palette_sets_eleven_roles_in_every_group()
    {
        DbFixture fixture;
        const Palette &colors = config().THEMES.value(QStringLiteral("light"));
        const QPalette palette = build_palette(colors);
        const QList<QPair<QPalette::ColorRole, QString>> roles {
            { QPalette::Window, "dark" },
            { QPalette::WindowText, "text_primary" },
            { QPalette::Base, "card_bg" },
            { QPalette::AlternateBase, "surface_alt" },
            { QPalette::ToolTipBase, "card_bg" },
            { QPalette::ToolTipText, "text_primary" },
            { QPalette::Text, "text_primary" },
            { QPalette::Button, "card_bg" },
            { QPalette::ButtonText, "text_primary" },
            { QPalette::Highlight, "primary" },
            { QPalette::HighlightedText, "white" },
        };
        for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
            for (const auto &[role, name] : roles) {
                QVERIFY(palette.isBrushSet(group, role));
                QCOMPARE(palette.color(group, role), QColor(colors[name]));
            }
            for (QPalette::ColorRole unset : { QPalette::Light, QPalette::Dark, QPalette::Mid, QPalette::Shadow,
                     QPalette::BrightText, QPalette::Link, QPalette::PlaceholderText })
                QVERIFY(!palette.isBrushSet(group, unset));
        }
    }

    void app_stylesheet_has_four_rules_with_palette_texts()
    {
        DbFixture fixture;
        const Palette &colors = config().THEMES.value(QStringLiteral("dark"));
        const QString sheet = build_app_stylesheet(colors);
        QCOMPARE(selectors(sheet),
            QStringList({ "QMainWindow", "QLabel", "QPushButton", "QLineEdit, QComboBox, QSpinBox, QListWidget",
                "QDialog", "QDialogButtonBox", "QDialogButtonBox QPushButton", "QDialogButtonBox QPushButton:hover",
                "QDialogButtonBox QPushButton:default", "QDialogButtonBox QPushButton:default:hover" })
                + selectors(control_rules(colors)));
        QVERIFY(sheet.contains(QStringLiteral("background: ") + colors["dark"]));
        QVERIFY(sheet.contains(QStringLiteral("border-radius: 10px")));
        QVERIFY(sheet.contains(QStringLiteral("background: rgba(255,255,255,0.06)")));
        QVERIFY(sheet.contains(QStringLiteral("border: 1px solid ") + colors["border"]));
        QVERIFY(!sheet.contains(QStringLiteral("{dark}")));
    }

    // Each control drawn disabled differs from itself enabled, also where its own sheet styles
    // it (a widget's own sheet wins over the application's).
    void disabled_controls_look_disabled_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("kind");
        for (const char *theme : { "dark", "light" }) {
            for (const char *kind : { "button", "secondary button", "check box", "spin box", "combo box" })
                QTest::addRow("%s, %s", theme, kind) << theme << kind;
        }
    }
    void disabled_controls_look_disabled()
    {
        QFETCH(QString, theme);
        QFETCH(QString, kind);
        DbFixture fixture;
        fixture.config().set_theme(theme);
        QDialog host;
        host.setStyleSheet(build_app_stylesheet(config().COLORS));
        auto *layout = new QVBoxLayout(&host);
        QWidget *control = nullptr;
        if (kind == QLatin1String("button")) {
            control = new QPushButton(QStringLiteral("Pause"));
        } else if (kind == QLatin1String("secondary button")) {
            control = new QPushButton(QStringLiteral("Reset"));
            control->setStyleSheet(secondary_button_style());
        } else if (kind == QLatin1String("check box")) {
            auto *box = new QCheckBox(QStringLiteral("Launch"));
            box->setChecked(true);
            box->setStyleSheet(checkbox_style());
            control = box;
        } else if (kind == QLatin1String("spin box")) {
            control = new QSpinBox;
        } else {
            auto *combo = new QComboBox;
            combo->addItem(QStringLiteral("Light Mode"));
            control = combo;
        }
        layout->addWidget(control);
        host.resize(240, 80);
        const QImage enabled = control->grab().toImage();
        control->setEnabled(false);
        QVERIFY(control->grab().toImage() != enabled);
    }

    // Spin boxes and combo boxes show their arrows, in the secondary text colour, in both themes.
    void spin_and_combo_arrows_are_drawn_data() { add_theme_rows(); }
    void spin_and_combo_arrows_are_drawn()
    {
        QFETCH(QString, theme);
        DbFixture fixture;
        fixture.config().set_theme(theme);
        QDialog host;
        host.setStyleSheet(build_app_stylesheet(config().COLORS));
        auto *layout = new QVBoxLayout(&host);
        auto *spin = new QSpinBox;
        spin->setValue(5);
        auto *combo = new QComboBox;
        combo->addItem(QStringLiteral("A"));
        layout->addWidget(spin);
        layout->addWidget(combo);
        host.resize(240, 120);
        const QColor arrow(config().COLORS["text_secondary"]);
        for (QWidget *control : std::initializer_list<QWidget *> { spin, combo }) {
            const QImage image = control->grab().toImage();
            int arrow_pixels = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = image.width() - 24; x < image.width(); ++x)
                    arrow_pixels += image.pixelColor(x, y).rgb() == arrow.rgb() ? 1 : 0;
            }
            QVERIFY2(arrow_pixels >= 6, qPrintable(QString::number(arrow_pixels)));
        }
    }

    void fill_palette_replaces_only_known_roles()
    {
        const Palette colors { { "dark", "#111111" }, { "border", "rgba(1,2,3,0.5)" } };
        QCOMPARE(fill_palette(u"A { x: {dark}; y: {border}; z: {nope}; }", colors),
            QStringLiteral("A { x: #111111; y: rgba(1,2,3,0.5); z: {nope}; }"));
        QCOMPARE(fill_palette(u"{dark", colors), QStringLiteral("{dark"));
        QCOMPARE(fill_palette(u"", colors), QString());
    }
};

NORVELLIX_TEST_CLASS(TestMainWindow)
NORVELLIX_TEST_CLASS(TestTheme)

#include "test_main_window.moc"
