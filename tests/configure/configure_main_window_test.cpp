// Configure as the main window runs it: on the first run right after the getting-started
// text, and from the menu. The main window's sliders follow the levels set on the
// Hardware page, and shut-down saves what the pages set.
#include <gtest/gtest.h>

#include <QTest>
#include <QWindow>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/resource_ids.h"
#include "tests/configure/configure_fixture.h"

namespace tvx::app {
namespace {

using testing::click_tab;
using testing::move_slider;

class ConfigureFromMainWindow : public testing::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    close_configure_ = false;
  }

  // Runs `steps` inside the next Configure dialog that opens; the steps close it.
  void on_next_configure(std::function<void(tv_config_main&)> steps) {
    steps_ = std::move(steps);
    watcher_ = std::make_unique<QTimer>();
    QObject::connect(watcher_.get(), &QTimer::timeout, [this] {
      auto* window = dynamic_cast<Tarnvox_Main*>(ui::main_window());
      if (window == nullptr || !window->config_dialog().in_modal_run() || !steps_) return;
      auto run_steps = std::move(steps_);
      steps_ = nullptr;
      run_steps(window->config_dialog());
    });
    watcher_->start(5);
  }

  std::function<void(tv_config_main&)> steps_;
  std::unique_ptr<QTimer> watcher_;
};

TEST_F(ConfigureFromMainWindow, FirstRunOpensItAfterTheHelpAndAllItSetsIsSavedAtShutDown) {
  set_system("first_run", 1);
  testing::run_sql(db_.get(),
                   "insert into account(reg_srv,reg_user,reg_pwd,reg_timeout,is_enable,is_default) "
                   "values('10.0.0.9:8060','1009','pw','60','0','0')");
  bool configured = false;
  on_next_configure([&](tv_config_main& dialog) {
    configured = true;
    ASSERT_EQ(box_texts(), std::vector<std::string>{text::kGettingStarted}) << "the help comes first";
    click_tab(dialog, 1);
    move_slider(dialog.hardware_page(), IDC_HW_MIC_VOLUME, 45);
    move_slider(dialog.hardware_page(), IDC_HW_SPK_VOLUME, 60);
    click_tab(dialog, 2);
    tv_config_adv& advanced = dialog.advanced_page();
    advanced.set_item_text(IDC_ADV_SIP_PORT, "5090");
    advanced.set_item_text(IDC_ADV_RTP_PORT, "22000");
    QTest::mouseClick(advanced.check_box(IDC_ADV_RED), Qt::LeftButton);
    QTest::mouseClick(advanced.button(IDC_ADV_APPLY), Qt::LeftButton);
    QTest::keyClick(dialog.tab_control(IDC_CONFIG_TAB)->bar(), Qt::Key_Escape);
  });
  run_window([&](Tarnvox_Main& window) {
    EXPECT_TRUE(configured);
    EXPECT_FALSE(window.config_dialog().in_modal_run());
    EXPECT_EQ(window.slider(IDC_MIC_SLIDER)->pos(), 45);
    EXPECT_EQ(window.slider(IDC_SPK_SLIDER)->pos(), 60);
    // The running transport keeps its port until the next start.
    EXPECT_FALSE(testing::udp_port_free(sip_ports_.base()));
  });
  EXPECT_EQ(query("select local_sip_port || ',' || local_rtp_port_start || ',' || snd_tx_level || ',' || "
                  "snd_rx_level || ',' || rtp_red || ',' || first_run from system"),
            std::vector<std::string>{"5090,22000,60,45,1,0"});
  EXPECT_EQ(query("select reg_srv || '|' || reg_user || '|' || reg_pwd || '|' || reg_timeout || '|' || "
                  "is_enable || '|' || is_default from account"),
            std::vector<std::string>{"10.0.0.9:8060|1009|pw|60|0|0"});
}

// Both levels 0: the main window's sliders stay where they were; otherwise they follow.
TEST_F(ConfigureFromMainWindow, TheMainWindowsSlidersFollowUnlessBothLevelsAreZero) {
  set_system("snd_rx_level", 30);
  set_system("snd_tx_level", 30);
  run_window([&](Tarnvox_Main& window) {
    on_next_configure([&](tv_config_main& dialog) {
      // Owned by the main window, which keeps it above itself though it is topmost.
      ASSERT_NE(dialog.windowHandle(), nullptr);
      EXPECT_EQ(dialog.windowHandle()->transientParent(), window.windowHandle());
      EXPECT_EQ(dialog.windowType(), Qt::Dialog);
      move_slider(dialog.hardware_page(), IDC_HW_MIC_VOLUME, 0);
      move_slider(dialog.hardware_page(), IDC_HW_SPK_VOLUME, 0);
      dialog.send_sys_command(ui::SysCommand::Close);
    });
    window.send_command(ID_CONFIGURE);
    EXPECT_EQ(app_state().settings.snd_rx_level, 0);
    EXPECT_EQ(app_state().settings.snd_tx_level, 0);
    EXPECT_EQ(window.slider(IDC_MIC_SLIDER)->pos(), 30);
    EXPECT_EQ(window.slider(IDC_SPK_SLIDER)->pos(), 30);

    on_next_configure([&](tv_config_main& dialog) {
      move_slider(dialog.hardware_page(), IDC_HW_SPK_VOLUME, 70);
      dialog.send_sys_command(ui::SysCommand::Close);
    });
    window.send_command(ID_CONFIGURE);
    EXPECT_EQ(window.slider(IDC_MIC_SLIDER)->pos(), 0);
    EXPECT_EQ(window.slider(IDC_SPK_SLIDER)->pos(), 70);
  });
}

}  // namespace
}  // namespace tvx::app
