#include "net/http_download.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/net/net_test_util.h"
#include "tests/support/child_process.h"

using namespace nettest;

namespace {

// What the test server does on one connection once it has read the request.
struct Answer {
  enum class End { Close, Reset, Stall };
  std::vector<std::string> writes;  // each written alone, with a pause after it
  int pauseMs = 0;
  End end = End::Close;
};

// An HTTP server on a loopback port: a thread that serves one scripted answer per connection.
class HttpServer {
 public:
  explicit HttpServer(std::vector<Answer> answers) : answers_(std::move(answers)) {
    listener_ = RawListener(&port_);
    thread_ = std::thread([this] { Run(); });
  }
  ~HttpServer() {
    stop_ = true;
    thread_.join();
    close(listener_);
  }
  uint16_t port() const { return port_; }
  int connections() const { return accepted_.load(); }
  std::string request(size_t i) {
    std::lock_guard<std::mutex> hold(mutex_);
    return i < requests_.size() ? requests_[i] : std::string();
  }

 private:
  // Waits for fd to become readable while the test runs; false once the server stops.
  bool Readable(int fd) {
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 10) > 0) return true;
    }
    return false;
  }

  void Run() {
    for (const Answer& answer : answers_) {
      if (!Readable(listener_)) return;
      int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      ++accepted_;
      Serve(fd, answer);
    }
  }

  void Serve(int fd, const Answer& answer) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && Readable(fd)) {
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      request.append(buffer, size_t(n));
    }
    {
      std::lock_guard<std::mutex> hold(mutex_);
      requests_.push_back(request);
    }
    for (const std::string& w : answer.writes) {
      if (send(fd, w.data(), w.size(), MSG_NOSIGNAL) != ssize_t(w.size())) break;
      if (answer.pauseMs) std::this_thread::sleep_for(std::chrono::milliseconds(answer.pauseMs));
    }
    if (answer.end == Answer::End::Reset) {
      RawReset(fd);
      return;
    }
    if (answer.end == Answer::End::Stall) {
      while (Readable(fd) && read(fd, buffer, sizeof buffer) > 0) {
      }
    }
    close(fd);
  }

  std::vector<Answer> answers_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::mutex mutex_;
  std::vector<std::string> requests_;
};

Answer Respond(const std::string& response) { return Answer{{response}}; }

std::string Ok(const std::string& body) {
  return "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n" + body;
}

// Every byte value, zeros included.
std::string BinaryBody(size_t n, bool withZeros) {
  std::string body(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    unsigned v = unsigned(i * 2654435761u >> 13);
    body[i] = char(withZeros ? v & 255 : 1 + v % 255);
  }
  return body;
}

class HttpDownload : public SocketLayerTest {
 protected:
  void SetUp() override {
    SocketLayerTest::SetUp();
    dir_ = testsupport::MakeTempDir();
    previousIdle_ = SetDownloadIdleLimit(2000);
    previousLowSpeedBytes_ = SetDownloadLowSpeedLimit(1024);
    previousLowSpeedMs_ = SetDownloadLowSpeedTime(30000);
  }
  void TearDown() override {
    SetDownloadIdleLimit(previousIdle_);
    SetDownloadLowSpeedLimit(previousLowSpeedBytes_);
    SetDownloadLowSpeedTime(previousLowSpeedMs_);
    testsupport::RemoveTree(dir_);
    SocketLayerTest::TearDown();
  }
  std::string Path(const char* name) const { return dir_ + "/" + name; }

  // A download from the test server; a successful one keeps its socket-layer reference, which
  // is given back here.
  int Fetch(const HttpServer& server, const char* path, const std::string& file, char* text = nullptr,
            int textSize = 0) {
    int result = FetchWebPage("127.0.0.1", path, server.port(), file.empty() ? nullptr : file.c_str(),
                              text, textSize, 1000);
    if (result == 1) {
      EXPECT_EQ(ShutdownSocketLayer(), 1);
    }
    return result;
  }

  std::string dir_;
  int previousIdle_ = 0;
  int previousLowSpeedBytes_ = 0;
  int previousLowSpeedMs_ = 0;
};

}  // namespace

TEST_F(HttpDownload, BodyToAFileAndToATextEqualsTheServedBytes) {
  const std::string binary = BinaryBody(1 << 20, true);
  const std::string text = BinaryBody(1 << 20, false);
  HttpServer server({Respond(Ok(binary)), Respond(Ok(text))});

  ASSERT_EQ(Fetch(server, "/data.bin", Path("data.bin")), 1);
  EXPECT_EQ(testsupport::ReadFile(Path("data.bin")), binary);
  EXPECT_EQ(server.request(0),
            "GET /data.bin HTTP/1.0\r\nHost:127.0.0.1\r\nAccept: */*\r\nUser-Agent: Quenvar\r\n\r\n");

  std::vector<char> buffer(text.size() + 1, 'z');
  ASSERT_EQ(Fetch(server, "/data.txt", Path("both.txt"), buffer.data(), int(buffer.size())), 1);
  EXPECT_EQ(std::string(buffer.data()), text);
  EXPECT_EQ(testsupport::ReadFile(Path("both.txt")), text);
}

TEST_F(HttpDownload, ResponsesInManySmallWritesAndEitherLineEnd) {
  std::string response = Ok(BinaryBody(5000, false));
  Answer trickled;
  for (size_t i = 0; i < response.size(); i += 1 + i % 7) trickled.writes.push_back(response.substr(i, 1 + i % 7));
  Answer slow{{"HTTP/1.0 200 OK\r", "\n", "X: y\r\n\r", "\nhel", "lo"}, 20};
  HttpServer server({trickled, slow, Respond("HTTP/1.0 200 OK\nServer: t\n\nhello"),
                     Respond("HTTP/1.0 200 OK\r\n\r\n\r\nhello"), Respond("HTTP/1.0 200 OK\r\n")});

  ASSERT_EQ(Fetch(server, "/", Path("trickled")), 1);
  EXPECT_EQ(testsupport::ReadFile(Path("trickled")), BinaryBody(5000, false));
  for (const char* name : {"crlf-split", "lf", "crlf"}) {
    SCOPED_TRACE(name);
    char text[16] = {};
    ASSERT_EQ(Fetch(server, "/", Path(name), text, sizeof text), 1);
    std::string want = std::string(name) == "crlf" ? "\r\nhello" : "hello";
    EXPECT_EQ(std::string(text), want);
    EXPECT_EQ(testsupport::ReadFile(Path(name)), want);
  }
  // A header that never ends gives an empty body.
  ASSERT_EQ(Fetch(server, "/", Path("headonly")), 1);
  EXPECT_EQ(testsupport::ReadFile(Path("headonly")), "");
}

TEST_F(HttpDownload, AnyStatusHasItsBodyAndRedirectsAreNotFollowed) {
  HttpServer server({Respond("HTTP/1.0 404 Not Found\r\n\r\nno such page"),
                     Respond("HTTP/1.0 302 Found\r\nLocation: http://127.0.0.1:1/elsewhere\r\n\r\nmoved"),
                     Respond(Ok("never asked for"))});
  ASSERT_EQ(Fetch(server, "/missing", Path("404")), 1);
  EXPECT_EQ(testsupport::ReadFile(Path("404")), "no such page");
  ASSERT_EQ(Fetch(server, "/old", Path("302")), 1);
  EXPECT_EQ(testsupport::ReadFile(Path("302")), "moved");
  EXPECT_EQ(server.connections(), 2);
}

TEST_F(HttpDownload, TextOutputIsCutAndAFullTextEndsTheDownload) {
  // The server keeps the connection open: only the full text ends the download.
  Answer open{{"HTTP/1.0 200 OK\r\n\r\n", "hello world"}, 100, Answer::End::Stall};
  Answer zero = Respond(Ok(std::string("ab\0cd", 5)));
  HttpServer server({open, Respond(Ok("hello")), zero});
  char text[4] = {};
  EXPECT_EQ(Fetch(server, "/", "", text, sizeof text), 1);
  EXPECT_EQ(std::string(text), "hel");

  EXPECT_EQ(DownloadToText(RtString("127.0.0.1"), RtString("/"), server.port(), 3, 1000).str(), "hel");
  EXPECT_EQ(ShutdownSocketLayer(), 1);
  // A zero byte ends the text; the file has every byte.
  char withZero[16];
  ASSERT_EQ(Fetch(server, "/", Path("zero"), withZero, sizeof withZero), 1);
  EXPECT_EQ(std::string(withZero), "ab");
  EXPECT_EQ(testsupport::ReadFile(Path("zero")), std::string("ab\0cd", 5));
}

// The piece that comes with the end of the header may fill the text at once: the download is
// complete then, though the server sends on or keeps the connection open.
TEST_F(HttpDownload, ATextFullFromTheFirstPieceEndsTheDownload) {
  struct Case {
    const char* name;
    int textSize;
    const char* want;
  };
  const Case cases[] = {{"cut", 4, "hel"}, {"exact", 12, "hello world"}, {"no room", 1, ""}};
  std::vector<Answer> answers;
  for (size_t i = 0; i < std::size(cases); ++i)
    answers.push_back({{"HTTP/1.0 200 OK\r\n\r\nhello world"}, 0, Answer::End::Stall});
  // A body that never ends: more than a socket holds, then the connection stays open.
  answers.push_back({{"HTTP/1.0 200 OK\r\n\r\n" + std::string(4 << 20, 'b')}, 0, Answer::End::Stall});
  HttpServer server(answers);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<char> text(size_t(c.textSize), '\0');
    EXPECT_EQ(Fetch(server, "/", Path(c.name), text.data(), c.textSize), 1);
    EXPECT_EQ(std::string(text.data()), c.want);
    // The file has what came with the text.
    EXPECT_EQ(testsupport::ReadFile(Path(c.name)), "hello world");
  }
  EXPECT_EQ(DownloadToText(RtString("127.0.0.1"), RtString("/"), server.port(), 100, 1000).str(),
            std::string(100, 'b'));
  EXPECT_EQ(ShutdownSocketLayer(), 1);
}

// A header that does not end within its bound breaks the download off, however the server goes
// on; one within the bound has its body.
TEST_F(HttpDownload, AHeaderPastItsBoundFailsTheDownload) {
  auto header = [](size_t bytes) {
    std::string h = "HTTP/1.0 200 OK\r\n";
    while (h.size() + 15 <= bytes) h += "X-Fill: " + std::string(2, 'f') + "\r\n";
    return h + std::string(bytes - h.size() - 2, 'g') + "\r\n";
  };
  const size_t bound = size_t(HttpResponseReader::kHeaderMax);
  EXPECT_GE(bound, size_t(64 << 10));
  const std::string endless = header(4 << 20);
  HttpServer server({Respond(header(bound - 2) + "\r\nbody"), Respond(endless + "\r\nbody"),
                     Respond(endless), Respond(header(bound - 1) + "\r\nbody")});
  ASSERT_EQ(header(bound - 2).size() + 2, bound);
  char text[16] = {};
  EXPECT_EQ(Fetch(server, "/", Path("within"), text, sizeof text), 1);
  EXPECT_EQ(std::string(text), "body");
  EXPECT_EQ(testsupport::ReadFile(Path("within")), "body");
  for (const char* name : {"ends late", "never ends", "one past"}) {
    SCOPED_TRACE(name);
    char kept[16] = "unchanged";
    EXPECT_EQ(Fetch(server, "/", Path(name), kept, sizeof kept), 0);
    EXPECT_EQ(GetSocketError(), kErrReset);
    EXPECT_EQ(std::string(kept), "unchanged");
    EXPECT_EQ(testsupport::ReadFile(Path(name)), "");
  }
  // Each failure gave its reference back: the fixture's own start is the only one held.
  EXPECT_EQ(InitSocketLayer(), 1);
  EXPECT_EQ(ShutdownSocketLayer(), 1);
}

TEST_F(HttpDownload, StallsAndResetsAreFailuresThatKeepWhatArrived) {
  Answer stall{{"HTTP/1.0 200 OK\r\n\r\npart"}, 0, Answer::End::Stall};
  Answer reset{{"HTTP/1.0 200 OK\r\n\r\nbegin", std::string(3000, 'r')}, 50, Answer::End::Reset};
  HttpServer server({stall, reset});
  SetDownloadIdleLimit(150);
  char text[64] = {};
  EXPECT_EQ(Fetch(server, "/", Path("stalled"), text, sizeof text), 0);
  EXPECT_EQ(GetSocketError(), kErrTimedOut);
  EXPECT_EQ(testsupport::ReadFile(Path("stalled")), "part");
  EXPECT_EQ(std::string(text), "part");

  // The reset must come, however long the server takes over its pause before it.
  SetDownloadIdleLimit(kHangMs);
  EXPECT_EQ(Fetch(server, "/", Path("reset")), 0);
  EXPECT_EQ(GetSocketError(), kErrReset);
  std::string kept = testsupport::ReadFile(Path("reset"));
  EXPECT_EQ(kept.substr(0, 5), "begin");
  // Each failure gave its reference back: the fixture's own start is the only one held.
  EXPECT_EQ(InitSocketLayer(), 1);
  EXPECT_EQ(ShutdownSocketLayer(), 1);
}

TEST_F(HttpDownload, ADownloadSlowerThanTheLowSpeedLimitFailsAndAFastOneDoesNot) {
  EXPECT_EQ(previousLowSpeedBytes_, 1024);
  EXPECT_EQ(previousLowSpeedMs_, 30000);
  // At least 100 bytes in every 300 ms. A byte every 50 ms never trips the idle limit.
  SetDownloadLowSpeedLimit(100);
  SetDownloadLowSpeedTime(300);
  Answer crawl{{"HTTP/1.0 200 OK\r\n\r\n"}, 50};
  for (int i = 0; i < 12; ++i) crawl.writes.push_back("c");
  Answer steady{{"HTTP/1.0 200 OK\r\n\r\n"}, 30};
  for (int i = 0; i < 20; ++i) steady.writes.push_back(std::string(100, 's'));
  const std::string big = BinaryBody(10 << 20, true);
  HttpServer server({crawl, steady, Respond(Ok(big)), crawl});

  char text[64] = {};
  EXPECT_EQ(Fetch(server, "/", Path("crawl"), text, sizeof text), 0);
  EXPECT_EQ(GetSocketError(), kErrTimedOut);
  const std::string kept = testsupport::ReadFile(Path("crawl"));
  EXPECT_LT(kept.size(), 12u);
  EXPECT_EQ(std::string(text), kept);
  // Faster than the limit, a download runs as long as the server sends.
  ASSERT_EQ(Fetch(server, "/", Path("steady")), 1);
  EXPECT_EQ(testsupport::ReadFile(Path("steady")), std::string(2000, 's'));
  ASSERT_EQ(Fetch(server, "/", Path("big")), 1);
  EXPECT_TRUE(testsupport::ReadFile(Path("big")) == big);
  // 0 bytes turns the limit off: the crawl comes whole.
  EXPECT_EQ(SetDownloadLowSpeedLimit(0), 100);
  ASSERT_EQ(Fetch(server, "/", Path("crawl")), 1);
  EXPECT_EQ(testsupport::ReadFile(Path("crawl")), std::string(12, 'c'));
}

TEST_F(HttpDownload, LineBreaksInHostOrPathAreRefusedBeforeAnything) {
  HttpServer server({Respond(Ok("x")), Respond(Ok("x"))});
  std::string file = Path("never");
  for (auto [host, path] : {std::pair<const char*, const char*>{"127.0.0.1\r\nX-Evil: 1", "/"},
                            {"127.0.0.1", "/\r\nX-Evil: 1"},
                            {"127.0.0.1", "/a\nb"},
                            {"127.0.0.1\r", "/"}}) {
    EXPECT_EQ(FetchWebPage(host, path, server.port(), file.c_str(), nullptr, 0, 500), 0);
  }
  EXPECT_EQ(DownloadToText(RtString("127.0.0.1"), RtString("/\n"), server.port(), 10, 500).str(), "");
  EXPECT_EQ(DownloadToText(RtString("127.0.0.1"), RtString("/"), server.port(), -1, 500).str(), "");
  EXPECT_EQ(server.connections(), 0);
  struct stat st;
  EXPECT_NE(stat(file.c_str(), &st), 0);
}

TEST_F(HttpDownload, AVeryLongPathTravelsWhole) {
  std::string longPath = "/" + std::string(100000, 'p');
  std::string midPath = "/" + std::string(1000, 'q');  // just past the plain 1024-byte buffer
  HttpServer server({Respond(Ok("long")), Respond(Ok("mid"))});
  ASSERT_EQ(Fetch(server, longPath.c_str(), Path("long")), 1);
  EXPECT_EQ(server.request(0), "GET " + longPath +
                                   " HTTP/1.0\r\nHost:127.0.0.1\r\nAccept: */*\r\nUser-Agent: Quenvar\r\n\r\n");
  EXPECT_EQ(testsupport::ReadFile(Path("long")), "long");
  ASSERT_EQ(Fetch(server, midPath.c_str(), Path("mid")), 1);
  EXPECT_EQ(server.request(1).substr(0, midPath.size() + 4), "GET " + midPath);
}

TEST_F(HttpDownload, OutputFileRules) {
  HttpServer server({Respond(Ok("new")), Respond(Ok("dir"))});
  std::string file = Path("out");
  FILE* f = fopen(file.c_str(), "wb");
  fputs("old content that is longer", f);
  fclose(f);
  ASSERT_EQ(DownloadToFile(RtString("127.0.0.1"), RtString("/"), server.port(), RtString(file.c_str()), 1000), 1);
  EXPECT_EQ(ShutdownSocketLayer(), 1);
  EXPECT_EQ(testsupport::ReadFile(file), "new");

  std::string emptyDir = Path("emptydir");
  ASSERT_EQ(mkdir(emptyDir.c_str(), 0700), 0);
  ASSERT_EQ(Fetch(server, "/", emptyDir), 1);
  EXPECT_EQ(testsupport::ReadFile(emptyDir), "dir");

  // Refused before any traffic: a full directory, a memory name.
  std::string fullDir = Path("fulldir");
  ASSERT_EQ(mkdir(fullDir.c_str(), 0700), 0);
  f = fopen((fullDir + "/inside").c_str(), "wb");
  fclose(f);
  EXPECT_EQ(Fetch(server, "/", fullDir), 0);
  EXPECT_EQ(Fetch(server, "/", "mem://       4.       0"), 0);
  EXPECT_EQ(server.connections(), 2);

  // A connection that fails leaves the file, created empty.
  uint16_t closedPort;
  int bound = RawListener(&closedPort, -1);
  std::string failed = Path("failed");
  EXPECT_EQ(FetchWebPage("127.0.0.1", "/", closedPort, failed.c_str(), nullptr, 0, 500), 0);
  EXPECT_EQ(GetSocketError(), 10061);
  struct stat st;
  ASSERT_EQ(stat(failed.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  close(bound);
}

TEST_F(HttpDownload, AFileThatCannotTakeTheBodyFailsTheDownload) {
  HttpServer server({Respond(Ok(std::string(200000, 'b')))});
  struct sigaction ignore = {}, previous = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  int result = Fetch(server, "/", Path("limited"));
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &previous, nullptr);
  EXPECT_EQ(result, 0);
}
