// The hot update's rules: tips, buttons and errors by state and code, the
// size text, the CDN list, the gate reply, the time-zone offset, the gate
// host's settings keys and the MD5 check.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "app/hot_update_rules.h"
#include "platform/engine/ui_widgets.h"

namespace {

using namespace hotupdate;

TEST(HotUpdateRules, TipsButtonsAndErrorKeys) {
  const char* expected[13] = {"hotfix_tips_default",         "hotfix_tips_gettingversion",
                              "hotfix_tips_gettingversion",  "hotfix_tips_gettingversionsuccess",
                              "hotfix_tips_gettingversion",  "hotfix_tips_downloadmanifest",
                              "hotfix_tips_downloadmanifestsuccessfully", "hotfix_tips_prepareupdate",
                              "hotfix_tips_downloading",     "hotfix_tips_extracting",
                              "hotfix_tips_updatesuccessfully", "hotfix_tips_default",
                              "hotfix_tips_appupdate"};
  for (int state = 0; state < 13; ++state) EXPECT_STREQ(tipKeyOfState(state), expected[state]) << state;
  EXPECT_STREQ(tipKeyOfState(13), "hotfix_tips_default");
  EXPECT_STREQ(tipKeyOfState(-1), "hotfix_tips_default");
  EXPECT_STREQ(buttonKey(0), "tips_ok");
  EXPECT_STREQ(buttonKey(3), "hotfix_msgbox_gotostore");
  EXPECT_STREQ(buttonKey(4), "tips_ok");
  struct Case {
    int code;
    const char* key;
    bool detail;
  };
  for (const Case& c : {Case{1, "hotfix_error_manifestlost", false}, Case{2, "hotfix_error_downloadmanifest", false},
                        Case{3, "hotfix_error_parsemanifest", false}, Case{4, "hotfix_error_newversion", true},
                        Case{8, "hotfix_error_updating", true}, Case{10, "hotfix_error_timeout", true},
                        Case{11, "hotfix_error_nospace", false}, Case{12, "hotfix_error_appupdate", false},
                        Case{0, "hotfix_error_default", false}, Case{5, "hotfix_error_default", false},
                        Case{13, "hotfix_error_default", false}}) {
    EXPECT_STREQ(errorKeyOfCode(c.code), c.key) << c.code;
    EXPECT_EQ(errorTakesDetail(c.code), c.detail) << c.code;
  }
}

TEST(HotUpdateRules, SizeTexts) {
  EXPECT_EQ(formatSizeText(0, 0), "[-/-]");
  EXPECT_EQ(formatSizeText(2048, 1024), "[1.00KB/2.00KB]");
  EXPECT_EQ(formatSizeText(1048575, 0), "[0.00KB/1024.00KB]");
  EXPECT_EQ(formatSizeText(3500000, 1200000), "[1.14MB/3.34MB]");
}

TEST(HotUpdateRules, CdnListsKeepOrderAndDropEmptyPieces) {
  using List = std::vector<std::string>;
  EXPECT_EQ(readCdnUrls(""), List{});
  EXPECT_EQ(readCdnUrls("https://a/x;;https://b/"), (List{"https://a/x/", "https://b/"}));
  EXPECT_EQ(readCdnUrls(";https://c;"), (List{"https://c/"}));
}

TEST(HotUpdateRules, GateRepliesAreAcceptedOnlyWhole) {
  struct Case {
    const char* body;
    const char* version;  // null: refused
  };
  for (const Case& c : {Case{R"({"ret":0,"data":{"version":"1.0.0.2"}})", "1.0.0.2"},
                        Case{R"({"ret":0,"data":{"version":"7"},"extra":1})", "7"},
                        Case{R"({"ret":0,"data":{"version":""}})", nullptr},
                        Case{R"({"ret":1,"data":{"version":"1.0.0.2"}})", nullptr},
                        Case{R"({"ret":"0","data":{"version":"1.0.0.2"}})", nullptr},
                        Case{R"({"ret":0,"data":"1.0.0.2"})", nullptr},
                        Case{R"({"ret":0})", nullptr},
                        Case{R"({"ret":0,"data":{"version":"1.0.0.2.5"}})", nullptr},
                        Case{R"({"ret":0,"data":{"version":"1.0/../x"}})", nullptr},
                        Case{R"({"ret":0,"data":{"version":"1..2"}})", nullptr},
                        Case{R"({"ret":0,"data":{"version":"1.2."}})", nullptr},
                        Case{R"({"ret":0,"data":{"version":"1.0.0.2?x=1"}})", nullptr},
                        Case{"not json", nullptr}, Case{"[]", nullptr}}) {
    std::string version = "(unset)";
    EXPECT_EQ(parseClientVersionReply(c.body, &version), c.version != nullptr) << c.body;
    if (c.version) {
      EXPECT_EQ(version, c.version);
    }
  }
  // A reply nested without end is refused, not a stack overflow.
  std::string version;
  EXPECT_FALSE(parseClientVersionReply(std::string(200 * 1024, '['), &version));
  EXPECT_FALSE(parseClientVersionReply(R"({"ret":0,"data":{"version":"1.0.0.2","x":)" + std::string(100000, '[') +
                                           std::string(100000, ']') + "}}",
                                       &version));
}

std::tm at(int year, int yday, int hour) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_yday = yday;
  t.tm_hour = hour;
  return t;
}

TEST(HotUpdateRules, UtcOffsetsInWholeHours) {
  // 23:30 on 31 December local while UTC is 01:30 on 1 January: -2.
  EXPECT_EQ(utcOffsetHours(at(2026, 364, 23), at(2027, 0, 1)), -2);
  EXPECT_EQ(utcOffsetHours(at(2027, 0, 1), at(2026, 364, 23)), 2);
  // UTC+5:30 reads 5 while the UTC minute is below 30 (05:10 UTC is 10:40
  // local) and 6 once it is past (05:40 UTC is 11:10 local).
  EXPECT_EQ(utcOffsetHours(at(2026, 100, 10), at(2026, 100, 5)), 5);
  EXPECT_EQ(utcOffsetHours(at(2026, 100, 11), at(2026, 100, 5)), 6);
  EXPECT_EQ(utcOffsetHours(at(2026, 100, 2), at(2026, 99, 20)), 6);
  EXPECT_EQ(utcOffsetHours(at(2026, 100, 12), at(2026, 100, 12)), 0);
}

TEST(HotUpdateRules, GateHostKeysAndAddress) {
  using List = std::vector<std::string>;
  EXPECT_EQ(gateHostKeys("QN3TKivoPre", "EU"), (List{"KivoPreGateHosts_EU", "GateHosts_EU"}));
  EXPECT_EQ(gateHostKeys("xQN3TKivoTest", "ASIA"), (List{"KivoQAGateHosts_ASIA", "GateHosts_ASIA"}));
  EXPECT_EQ(gateHostKeys("QN3TTest", "NA"), (List{"InternalQAGateHosts_NA", "GateHosts_NA"}));
  EXPECT_EQ(gateHostKeys("release", "NA"), (List{"GateHosts_NA"}));
  EXPECT_EQ(clientVersionUrl("https://gate.example"), "https://gate.example/getclientversion");
  EXPECT_EQ(clientVersionUrl("https://gate.example/"), "https://gate.example/getclientversion");
}

TEST(HotUpdateRules, Md5OfAFile) {
  const std::string path = "/tmp/zelk_hot_update_md5.txt";
  std::ofstream(path) << "abc";
  EXPECT_TRUE(fileMatchesMd5(path, "900150983cd24fb0d6963f7d28e17f72"));
  EXPECT_FALSE(fileMatchesMd5(path, "900150983CD24FB0D6963F7D28E17F72")) << "lowercase, exactly";
  EXPECT_FALSE(fileMatchesMd5("/tmp/zelk_no_such_file", "d41d8cd98f00b204e9800998ecf8427e"));
  // Read in pieces: sizes at, around and past a piece's 64 KiB hash as the
  // whole bytes do.
  for (size_t size : {size_t{0}, size_t{65535}, size_t{65536}, size_t{65537}, size_t{200000}}) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 % 251);
    std::ofstream(path, std::ios::binary) << bytes;
    EXPECT_TRUE(fileMatchesMd5(path, vx::ui::md5Hex(bytes))) << size << " bytes";
  }
  std::remove(path.c_str());
}

}  // namespace
