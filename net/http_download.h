// HTTP/1.0 GET downloads of programs: the body of the response goes to a file, into a text, or
// both. The call blocks until the server closes the connection, the text is full, the download
// fails, it stalls longer than the idle limit, or it runs slower than the low-speed limit.
#pragma once
#include <cstdint>

#include "core/rt_string.h"

// Finds the end of the header in a response as it arrives and copies the body into a text
// buffer. The status line and the header fields are not interpreted: any status has its body.
class HttpResponseReader {
 public:
  // text (may be null): room for textSize bytes, the text and its zero byte.
  HttpResponseReader(char* text, int textSize) : text_(text), room_(text ? textSize : 0) {}

  // Header bytes a response may send before its empty line (the empty line included).
  static constexpr int kHeaderMax = 1 << 17;
  enum Result { kGoOn, kFull, kHeaderTooLong };

  // One received chunk of n bytes (n > 0). *body and *bodyLength receive the part of it that
  // belongs to the body (length 0 while the header lasts). kFull once the header has ended and
  // the text has no more room (the download is complete), whichever piece filled it; a header
  // longer than kHeaderMax gives kHeaderTooLong (the download cannot go on).
  Result Take(const char* data, int n, const char** body, int* bodyLength);
  bool HeaderEnded() const { return lineEnds_ >= 2; }

 private:
  // Copies as text: stops at a zero byte of the piece and fills the rest with zeros.
  void PutText(const char* piece, int n);
  bool TextFull() const { return text_ && room_ <= 1; }

  char* text_;
  int room_;
  int lineEnds_ = 0;  // line feeds in a row, carriage returns between them ignored
  int headerBytes_ = 0;
};

// 1 when the download ended normally (the server closed the connection, or the text output was
// full), else 0. A header longer than HttpResponseReader::kHeaderMax breaks the download off (0,
// the connection-reset error; the file holds nothing of the body). port 0 is 80. fileName (may be
// null) is created anew; "mem://" names are refused. text (may be null) receives at most
// textSize - 1 bytes of the body and a zero byte. A host or path holding a carriage return or line
// feed is refused; a connection reset, a file that cannot take the body and a download that
// stalls or crawls are failures. The file keeps what arrived, the text too.
int FetchWebPage(const char* host, const char* path, uint16_t port, const char* fileName,
                 char* text, int textSize, int timeoutMs);

int DownloadToFile(const RtString& host, const RtString& path, int port, const RtString& fileName,
                   int timeoutMs);
// The body as text, at most n characters (up to its first zero byte); "" when nothing arrived
// or n is negative.
RtString DownloadToText(const RtString& host, const RtString& path, int port, int n,
                        int timeoutMs);

// The longest time a download waits for the next bytes (30 s); the previous limit.
int SetDownloadIdleLimit(int ms);
// The low-speed limit: the time after the request is cut into stretches of the low-speed time
// (30 s); a download that receives fewer than this many bytes (1024) in one of them fails with
// the time-out error, however steadily they trickle in. 0 or less for either turns the limit
// off. Each gives the previous value.
int SetDownloadLowSpeedLimit(int bytes);
int SetDownloadLowSpeedTime(int ms);
