/*
 * Checks the BLAKE3 one-shot function and the incremental hasher against fixed digests and against
 * an external command. Inputs for the fixed digests come from one repeating byte generator, so a
 * table row needs only a length and the expected hex. The one-shot test hashes each row in a
 * single call, while the incremental tests cut the same bytes in different ways and expect the
 * same digest. The last test writes pseudo-random files and compares the library's result with
 * what the command prints.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/blake3.hpp"

namespace {

using qvx::runtime::blake3;
using qvx::runtime::Blake3Hasher;
using qvx::runtime::to_hex;

// Byte i is i % 251, so byte 250 is 250 and byte 251 is 0 again. Because 251 does not divide 1024,
// neighbouring chunks start at different values (chunk 1 starts at 1024 % 251 = 20), and mixing up
// their order changes the input.
std::vector<unsigned char> pattern(std::size_t n) {
  std::vector<unsigned char> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(i % 251);
  return v;
}

struct Vector {
  std::size_t len;
  // Lowercase hex, 64 characters for 32 bytes, compared as text with the output of to_hex.
  const char* hash;
};

// The published BLAKE3 test vectors: the first 32 bytes of the default (unkeyed) hash of the
// repeating 0..250 byte pattern, for each input length.
const Vector kVectors[] = {
    {0, "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262"},
    {1, "2d3adedff11b61f14c886e35afa036736dcd87a74d27b5c1510225d0f592e213"},
    {2, "7b7015bb92cf0b318037702a6cdd81dee41224f734684c2c122cd6359cb1ee63"},
    {3, "e1be4d7a8ab5560aa4199eea339849ba8e293d55ca0a81006726d184519e647f"},
    {4, "f30f5ab28fe047904037f77b6da4fea1e27241c5d132638d8bedce9d40494f32"},
    {5, "b40b44dfd97e7a84a996a91af8b85188c66c126940ba7aad2e7ae6b385402aa2"},
    {6, "06c4e8ffb6872fad96f9aaca5eee1553eb62aed0ad7198cef42e87f6a616c844"},
    {7, "3f8770f387faad08faa9d8414e9f449ac68e6ff0417f673f602a646a891419fe"},
    {8, "2351207d04fc16ade43ccab08600939c7c1fa70a5c0aaca76063d04c3228eaeb"},
    {63, "e9bc37a594daad83be9470df7f7b3798297c3d834ce80ba85d6e207627b7db7b"},
    {64, "4eed7141ea4a5cd4b788606bd23f46e212af9cacebacdc7d1f4c6dc7f2511b98"},
    {65, "de1e5fa0be70df6d2be8fffd0e99ceaa8eb6e8c93a63f2d8d1c30ecb6b263dee"},
    {127, "d81293fda863f008c09e92fc382a81f5a0b4a1251cba1634016a0f86a6bd640d"},
    {128, "f17e570564b26578c33bb7f44643f539624b05df1a76c81f30acd548c44b45ef"},
    {129, "683aaae9f3c5ba37eaaf072aed0f9e30bac0865137bae68b1fde4ca2aebdcb12"},
    {1023, "10108970eeda3eb932baac1428c7a2163b0e924c9a9e25b35bba72b28f70bd11"},
    {1024, "42214739f095a406f3fc83deb889744ac00df831c10daa55189b5d121c855af7"},
    {1025, "d00278ae47eb27b34faecf67b4fe263f82d5412916c1ffd97c8cb7fb814b8444"},
    {2048, "e776b6028c7cd22a4d0ba182a8bf62205d2ef576467e838ed6f2529b85fba24a"},
    {2049, "5f4d72f40d7a5f82b15ca2b2e44b1de3c2ef86c426c95c1af0b6879522563030"},
    {3072, "b98cb0ff3623be03326b373de6b9095218513e64f1ee2edd2525c7ad1e5cffd2"},
    {3073, "7124b49501012f81cc7f11ca069ec9226cecb8a2c850cfe644e327d22d3e1cd3"},
    {4096, "015094013f57a5277b59d8475c0501042c0b642e531b0a1c8f58d2163229e969"},
    {4097, "9b4052b38f1c5fc8b1f9ff7ac7b27cd242487b3d890d15c96a1c25b8aa0fb995"},
    {5120, "9cadc15fed8b5d854562b26a9536d9707cadeda9b143978f319ab34230535833"},
    {5121, "628bd2cb2004694adaab7bbd778a25df25c47b9d4155a55f8fbd79f2fe154cff"},
    {6144, "3e2e5b74e048f3add6d21faab3f83aa44d3b2278afb83b80b3c35164ebeca205"},
    {6145, "f1323a8631446cc50536a9f705ee5cb619424d46887f3c376c695b70e0f0507f"},
    {7168, "61da957ec2499a95d6b8023e2b0e604ec7f6b50e80a9678b89d2628e99ada77a"},
    {7169, "a003fc7a51754a9b3c7fae0367ab3d782dccf28855a03d435f8cfe74605e7817"},
    {8192, "aae792484c8efe4f19e2ca7d371d8c467ffb10748d8a5a1ae579948f718a2a63"},
    {8193, "bab6c09cb8ce8cf459261398d2e7aef35700bf488116ceb94a36d0f5f1b7bc3b"},
    {16384, "f875d6646de28985646f34ee13be9a576fd515f76b5b0a26bb324735041ddde4"},
    {31744, "62b6960e1a44bcc1eb1a611a8d6235b6b4b78f32e7abc4fb4c6cdcce94895c47"},
    {102400, "bc3e3d41a1146b069abffad3c0d44860cf664390afce4d9661f7902e7943e085"},
};

TEST(Blake3, OfficialVectorsOneShot) {
  for (const Vector& v : kVectors) {
    auto in = pattern(v.len);
    EXPECT_EQ(to_hex(blake3(in.data(), in.size())), v.hash) << "length " << v.len;
  }
}

TEST(Blake3, ByteAtATimeMatchesVectors) {
  for (const Vector& v : kVectors) {
    // Leaves out the three longest rows (16384, 31744 and 102400), which would cost one update
    // call per byte.
    if (v.len > 8193) continue;
    auto in = pattern(v.len);
    Blake3Hasher h;
    // b is a fresh copy in each pass, so update must have taken the byte in by the time it
    // returns; a hasher that kept the pointer would fail here.
    for (unsigned char b : in) h.update(&b, 1);
    EXPECT_EQ(to_hex(h.finalize()), v.hash) << "length " << v.len;
  }
}

// Input fed in segments cut at every chunk boundary (and one byte either side of it), so a chunk is
// closed both by the segment that fills it and by the next segment.
TEST(Blake3, IncrementalSplitAtEveryChunkBoundary) {
  for (const Vector& v : kVectors) {
    auto in = pattern(v.len);
    for (int shift : {-1, 0, 1}) {
      Blake3Hasher h;
      std::size_t at = 0;
      // The bound lets the last cut reach or pass the end. For length 2049 and shift 1 the ends
      // are 1025, 2049 and 3073, the last clamped to 2049, which gives an empty update.
      for (std::size_t cut = 1024; cut < v.len + 1024; cut += 1024) {
        // The sum is done in signed arithmetic because shift can be -1; cut is at least 1024, so
        // the result never drops below 1023.
        std::size_t end = static_cast<std::size_t>(static_cast<long long>(cut) + shift);
        if (end > v.len) end = v.len;
        if (end < at) continue;
        h.update(in.data() + at, end - at);
        at = end;
      }
      // Feeds what the cuts left over. With length 2048 and shift -1 the ends are 1023 and 2047,
      // so one byte remains; for length 0 the loop does not run and this is the only update.
      h.update(in.data() + at, in.size() - at);
      EXPECT_EQ(to_hex(h.finalize()), v.hash) << "length " << v.len << " shift " << shift;
    }
  }
}

TEST(Blake3, OddSegmentsAndEmptyUpdates) {
  auto in = pattern(102400);
  for (std::size_t segment : {3u, 63u, 64u, 65u, 1000u, 1023u, 1025u, 4096u, 7777u}) {
    Blake3Hasher h;
    // A null pointer with length zero must be accepted before any data and leave the digest
    // unchanged.
    h.update(nullptr, 0);
    for (std::size_t at = 0; at < in.size(); at += segment) {
      // The last segment is clipped to the input: 7777 fits 13 times into 102400 and leaves 1299
      // bytes.
      h.update(in.data() + at, std::min(segment, in.size() - at));
      h.update(in.data(), 0);
    }
    // Takes the last table row, which must stay the one for length 102400 to match the input
    // above.
    EXPECT_EQ(to_hex(h.finalize()), kVectors[sizeof kVectors / sizeof kVectors[0] - 1].hash) << "segment " << segment;
  }
}

TEST(Blake3, FinalizeLeavesHasherUsable) {
  auto in = pattern(2049);
  Blake3Hasher h;
  h.update(in.data(), 1024);
  // Finalizing exactly at a full chunk must give the digest for 1024 bytes without closing the
  // state, since the next update continues from there to 2049 bytes.
  EXPECT_EQ(to_hex(h.finalize()), "42214739f095a406f3fc83deb889744ac00df831c10daa55189b5d121c855af7");
  h.update(in.data() + 1024, 1025);
  EXPECT_EQ(to_hex(h.finalize()), "5f4d72f40d7a5f82b15ca2b2e44b1de3c2ef86c426c95c1af0b6879522563030");
}

std::string b3sum_of(const std::filesystem::path& file) {
  std::string cmd = "b3sum --no-names '" + file.string() + "'";
  FILE* p = popen(cmd.c_str(), "r");
  // An empty result cannot equal a hex digest, so a failed launch shows up as a test failure.
  if (p == nullptr) return {};
  char buf[128] = {};
  std::string out;
  while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// Larger and irregular inputs against the b3sum tool, where it is installed.
TEST(Blake3, AgreesWithB3sumTool) {
  if (std::system("command -v b3sum >/dev/null 2>&1") != 0) GTEST_SKIP() << "b3sum not installed";
  // The process id keeps test processes running at the same time out of each other's directory.
  auto dir = std::filesystem::temp_directory_path() / ("qvx_b3_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // A fixed nonzero start makes the bytes the same on every run; the xorshift steps below would
  // stay at zero forever if started from zero. The state carries on from one length to the next.
  std::uint64_t x = 0x9E3779B97F4A7C15ULL;
  // Covers empty input, full chunks and short tails: 33 * 1024 + 5 is 33 full chunks and 5 bytes.
  for (std::size_t len : {0u, 1u, 1024u, 1025u, 33u * 1024u + 5u, 65536u + 17u, (1u << 20) + 3u}) {
    std::vector<unsigned char> in(len);
    for (auto& b : in) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      b = static_cast<unsigned char>(x >> 56);
    }
    auto file = dir / ("in_" + std::to_string(len));
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before b3sum reads it. Length 0 still creates an empty file.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(in.data()), static_cast<std::streamsize>(len));
    EXPECT_EQ(to_hex(blake3(in.data(), in.size())), b3sum_of(file)) << "length " << len;
  }
  // Reached even after a mismatch, because EXPECT_EQ records the failure and goes on.
  std::filesystem::remove_all(dir);
}

}  // namespace
