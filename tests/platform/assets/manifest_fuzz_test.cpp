// Downloaded manifests, mutated from a seed: each either parses or is
// refused with a reason, and no asset that a download round would write
// names a place outside the storage folder. ZELK_FUZZ_SEED and
// ZELK_FUZZ_ITERATIONS replay a seed or run longer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/assets/manifest.h"
#include "tests/support/fuzz.h"

namespace {

std::vector<zelktest::Bytes> corpus() {
  const std::vector<std::string> texts = {
      R"({"version":"12","packageUrl":"res/","remoteManifestUrlTemplate":"manifest/%s/project.manifest",
          "remoteVersionUrl":"version/%s/version.manifest",
          "assets":{"src/main.lua":{"md5":"0123456789abcdef0123456789abcdef","size":123},
                    "pack.zip":{"md5":"fedcba9876543210fedcba9876543210","size":4096,"compressed":true,
                                "decompressOrder":2,"downloadState":3,"path":"packs/pack.zip"}}})",
      R"({"version":"13","remoteManifestUrl":"project.manifest","assets":{}})",
      R"({"version":"14","assets":{"../up.lua":{"md5":"x","size":1},"a\\b":{"md5":"y"},"ok.lua":{"path":"/abs"},
                              "../../x":{"path":"safe.lua"}}})",
      R"({"version":"15","assets":{"big":{"size":1e308,"decompressOrder":2147483647,"downloadState":-2147483648}}})",
      R"({"version":"16"})",
      std::string(40, '[') + std::string(40, ']'),
  };
  std::vector<zelktest::Bytes> out;
  for (const std::string& t : texts) out.push_back(zelktest::bytesOf(t));
  return out;
}

TEST(ManifestFuzz, MutatedManifestsParseOrAreRefusedAndNoNameLeavesStorage) {
  zelktest::fuzzCorpus("manifests", 3, 1500, corpus(), [](const zelktest::Bytes& input) {
    vx::Manifest m;
    const bool parsed = m.parse(zelktest::textOf(input));
    EXPECT_EQ(parsed, m.isLoaded());
    if (!parsed) {
      EXPECT_FALSE(m.error().empty()) << "a refusal says why";
      return;
    }
    for (const auto& entry : m.assets()) {
      const vx::ManifestAsset& a = entry.second;
      if (a.pathRefused) continue;
      EXPECT_TRUE(vx::isSafeRelativePath(a.path)) << a.path;
      EXPECT_TRUE(vx::isSafeRelativePath(a.id)) << a.id;
      EXPECT_GE(a.size, 0.0);
      EXPECT_LE(a.size, vx::kMaxAssetSize) << "sizes become byte counts";
    }
  });
}

}  // namespace
