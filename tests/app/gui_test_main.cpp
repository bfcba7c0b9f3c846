// The gui tests' entry: a wx application without a main window of its own, with wx's
// assertions turned into test failures (a popped-up assertion box would hang the run).
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/init.h>

#include <cstdlib>

extern "C" const char* __lsan_default_options() { return "suppressions=" VZ_LSAN_SUPPRESSIONS; }

class GuiTestApp : public wxApp {
 public:
  bool OnInit() override { return true; }
  void OnAssertFailure(const wxChar* file, int line, const wxChar* function, const wxChar* condition,
                       const wxChar* message) override {
    ADD_FAILURE() << "wx assertion at " << wxString(file) << ":" << line << " in " << wxString(function) << ": "
                  << wxString(condition) << " " << wxString(message);
  }
};

wxIMPLEMENT_APP_NO_MAIN(GuiTestApp);

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests (at build time) needs no display.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  // Programs the tests start (a second upgrader) leave the desktop libraries' leaks alone too.
  setenv("LSAN_OPTIONS", "suppressions=" VZ_LSAN_SUPPRESSIONS, 0);
  if (!wxEntryStart(argc, argv)) return 1;
  wxTheApp->CallOnInit();
  const int result = RUN_ALL_TESTS();
  wxTheApp->OnExit();
  wxEntryCleanup();
  return result;
}
