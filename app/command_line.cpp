/*
 * Reads the command line into StartOptions and tells the caller whether to run or to exit. The
 * parser checks the switches first. Help, version and any bad option end at once with a message on
 * the standard streams. Only after that are the registry file, the time scale and the firmware
 * path checked and stored, in that order. Options not given keep whatever StartOptions already
 * held.
 */
#include <wx/cmdline.h>
#include <wx/filename.h>

#include "command_line.h"

#include <cstdio>

#include "res/text_table.h"

namespace app {

CommandLineResult ParseCommandLine(int argc, wxChar** argv, StartOptions& options) {
  static const wxCmdLineEntryDesc kEntries[] = {
      {wxCMD_LINE_SWITCH, "h", "help", "show this help and exit", wxCMD_LINE_VAL_NONE, wxCMD_LINE_OPTION_HELP},
      {wxCMD_LINE_SWITCH, nullptr, "version", "show the version and exit", wxCMD_LINE_VAL_NONE, 0},
      {wxCMD_LINE_OPTION, nullptr, "registry", "take the devices from this .reg file (also: VZ_REGISTRY_FILE)",
       wxCMD_LINE_VAL_STRING, 0},
      {wxCMD_LINE_OPTION, nullptr, "time-scale", "multiply every timer and pause by X (testing)",
       wxCMD_LINE_VAL_DOUBLE, 0},
      {wxCMD_LINE_PARAM, nullptr, nullptr, "FIRMWARE", wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL},
      wxCMD_LINE_DESC_END,
  };
  wxCmdLineParser parser(kEntries, argc, argv);
  parser.SetLogo(wxString::FromUTF8(res::LoadText(res::TextId::ApplicationTitle)) +
                 ": upgrades the firmware of a Velmora VZ-MINI handset.");
  // With false, Parse prints no usage on an error: -1 means help was asked for, 0 means success,
  // and anything else gets only the hint line.
  switch (parser.Parse(false)) {
    case -1:
      parser.Usage();
      return CommandLineResult::ExitSuccess;
    case 0: break;
    default:
      std::fputs("Try 'vzmini-upgrader --help' for more information.\n", stderr);
      return CommandLineResult::ExitUsage;
  }
  if (parser.Found("version")) {
    std::printf("vzmini-upgrader %s (%s)\n", VZ_VERSION, res::LoadText(res::TextId::ApplicationTitle).c_str());
    return CommandLineResult::ExitSuccess;
  }
  wxString registry;
  // The file must exist when the line is parsed; otherwise the program exits with a usage error
  // and registryFile is left unchanged.
  if (parser.Found("registry", &registry)) {
    if (!wxFileName::FileExists(registry)) {
      std::fprintf(stderr, "vzmini-upgrader: the registry file %s does not exist\n", registry.utf8_str().data());
      return CommandLineResult::ExitUsage;
    }
    options.registryFile = registry.utf8_string();
  }
  double scale = 1.0;
  if (parser.Found("time-scale", &scale)) {
    // Written negated so that NaN fails too: 0, -2 and nan all exit.
    if (!(scale > 0.0)) {
      std::fputs("vzmini-upgrader: --time-scale needs a number above 0\n", stderr);
      return CommandLineResult::ExitUsage;
    }
    options.timeScale = scale;
  }
  // Only the first parameter is used.
  if (parser.GetParamCount() > 0) {
    // A relative name is taken from the folder the program was started in.
    wxFileName firmware(parser.GetParam(0));
    // Started in /tmp, "fw.bin" becomes "/tmp/fw.bin"; an absolute name stays as it is.
    firmware.MakeAbsolute();
    options.firmware = firmware.GetFullPath().utf8_string();
  }
  return CommandLineResult::Run;
}

}  // namespace app
