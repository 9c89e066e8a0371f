/*
 * Checks that an error helper throws with its kind and text intact, and that the log accepts one
 * sink, which then decides the levels that pass. The sink callbacks append to a shared list that
 * the log test reads back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/error.hpp"
#include "runtime/log.hpp"

namespace {

TEST(Error, CarriesKindAndMessage) {
  try {
    qvx::value_error("bad value");
    FAIL() << "no throw";
  } catch (const qvx::Error& e) {
    EXPECT_EQ(e.kind(), qvx::ErrorKind::Value);
    EXPECT_EQ(e.message(), "bad value");
    EXPECT_STREQ(e.what(), "bad value");
  }
}

std::vector<std::string> g_records;
bool test_enabled(qvx::runtime::LogLevel level, std::string_view) { return level <= qvx::runtime::LogLevel::Info; }
void test_write(qvx::runtime::LogLevel, std::string_view target, std::string_view message) {
  g_records.push_back(std::string(target) + "|" + std::string(message));
}
const qvx::runtime::LogSink kSink{&test_enabled, &test_write};
const qvx::runtime::LogSink kOther{&test_enabled, &test_write};

TEST(Log, SinkInstallsOnceAndFilters) {
  // With no sink installed even Error is disabled, so this check has to come before the
  // installation.
  EXPECT_FALSE(qvx::runtime::log_enabled(qvx::runtime::LogLevel::Error, "t"));
  ASSERT_TRUE(qvx::runtime::install_log_sink(&kSink));
  EXPECT_FALSE(qvx::runtime::install_log_sink(&kOther));
  // Both sinks hold the same function pointers, so only the address tells them apart.
  EXPECT_EQ(qvx::runtime::log_sink(), &kSink);
  EXPECT_TRUE(qvx::runtime::log_enabled(qvx::runtime::LogLevel::Info, "t"));
  EXPECT_FALSE(qvx::runtime::log_enabled(qvx::runtime::LogLevel::Debug, "t"));
  qvx::runtime::log_write(qvx::runtime::LogLevel::Info, "_qvx", "hello");
  ASSERT_EQ(g_records.size(), 1u);
  EXPECT_EQ(g_records[0], "_qvx|hello");
}

}  // namespace
