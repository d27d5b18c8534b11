// THttpClient: the wire side. Composing and sending the request head,
// cutting the response into lines, reading the status line and header
// fields, recognising the body, de-chunking it and handing it on.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "net/HttpClient.h"
#include "net/NetUrl.h"

namespace {

// Header values come from the program's callers and from addresses found in
// replies; a line break inside one would start a header of its own.
std::string WithoutLineBreaks(std::string s)
{
  // Erase-remove: each CR and LF is dropped and the other characters keep their order, so "a\r\nb"
  // becomes "ab".
  s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n'; }), s.end());
  return s;
}

// The request target as it may stand on the request line: a blank, a
// control character or DEL inside it (from a relocation's address, say)
// would cut the line into other words, so each is sent percent-encoded.
std::string RequestTarget(std::string_view path)
{
  // Hex digits for the percent form: byte c becomes '%', then digits[c >> 4], then digits[c & 15].
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (char ch : path) {
    // Comparing as unsigned char keeps bytes above 0x7F from counting as negative, so they pass
    // through unchanged. A space (0x20) becomes "%20" and a tab (0x09) becomes "%09".
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c <= ' ' || c == 0x7F) {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

// True only for a non-empty run of ASCII digits. An empty string is rejected, so a missing status
// code or length counts as bad.
bool AllDigits(std::string_view s)
{
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

// Takes a day count with a fraction, where day 25569 is 1970-01-01, and gives "Ddd, DD Mon YYYY
// hh:mm:ss" without a zone. The caller appends " GMT".
std::string FormatRfc1123Date(double dateTime)
{
  static const char days[] = "MonTueWedThuFriSatSun";
  static const char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  // Whole milliseconds, so that 23:59:59.9996 does not show as 60 seconds.
  const int64_t ms = std::llround(dateTime * 86400000.0);
  // Floor division, so a time before the epoch still gets a millisecond of day in range. For
  // example, ms = -1 gives day -1 and msOfDay 86399999.
  int64_t day = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
  int64_t msOfDay = ms - day * 86400000;
  // Days since 1970-01-01, then the civil date.
  int64_t z = day - 25569 + 719468;
  // The era is the 400-year cycle counted from a March 1st, and z is shifted so these cycles line
  // up. Subtracting 146096 first makes the division floor for negative z too.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Worked for 1970-01-01 (day 25569): z = 719468, era = 4, doe = 135080, yoe = 134991 / 365 =
  // 369, doy = 306, mp = 10. That gives d = 1, m = 1 and y = 369 + 1600 + 1 = 1970.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months are counted from March (mp 0 is March), so February and its leap day come last. m maps
  // mp back to 1..12, and January and February take the next year (the +1 in y).
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
  // 1970-01-01 was a Thursday (index 3 with Monday first).
  const int64_t since1970 = day - 25569;
  // Adding 7 before the last modulo keeps a negative remainder in range. For 1970-01-01, since1970
  // is 0, so weekday is 3 and the name is "Thu".
  const int weekday = static_cast<int>(((since1970 % 7) + 7 + 3) % 7);
  const int seconds = static_cast<int>(msOfDay / 1000);
  // Each %.3s takes three letters from a packed name table, starting at index * 3.
  return Format("%.3s, %2.2d %.3s %4.4d %2.2d:%2.2d:%2.2d", days + weekday * 3, d, months + (m - 1) * 3, y,
                seconds / 3600, seconds / 60 % 60, seconds % 60);
}

// ---------------------------------------------------------------------------
// The request head

void THttpClient::SendHeaderLine(const std::string& line)
{
  // OnCommand may rewrite the line before line breaks are stripped, so even a changed line cannot
  // start a second header.
  std::string s = line;
  if (OnCommand) OnCommand(this, s);
  s = WithoutLineBreaks(s);
  // An empty line still gets its CRLF; SendRequest relies on this for the blank line that ends the
  // head.
  if (!s.empty()) requestStream_.WriteBuffer(s.data(), static_cast<int64_t>(s.size()));
  requestStream_.WriteBuffer("\r\n", 2);
}

void THttpClient::SendRequest(const std::string& method, const std::string& version)
{
  StartBandwidthControl();
  requestStream_.Clear();
  TriggerRequestHeaderBegin();

  // Only POST and PUT send Content-Type and Content-Length.
  const bool withBody = requestType_ == httpPOST || requestType_ == httpPUT;
  TStringList headers;
  auto add = [&headers](const std::string& name, const std::string& value) {
    // A header with an empty value is skipped, so unset fields send nothing. Authorization lines
    // come already whole and are added with an empty name.
    if (!value.empty()) headers.Add(name + value);
  };
  // The request line is added first, so it stays headers[0], ahead of anything a handler adds
  // later.
  headers.Add(method + " " + RequestTarget(Trim(path_)) + " HTTP/" + version);
  add("From: ", sender_);
  add("Accept: ", accept_);
  add("Referer: ", reference_);
  add("Connection: ", currConnection_);
  add("Accept-Language: ", acceptLanguage_);
  // No Accept-Encoding for HEAD. For other methods the coding handler's value is used; it is
  // empty, and so skipped, while the handler is disabled.
  if (requestType_ != httpHEAD) add("Accept-Encoding: ", contentCodingHnd_->GetAcceptEncoding());
  if (withBody) add("Content-Type: ", contentTypePost_);
  add("User-Agent: ", agent_);
  // The port is appended unless it is empty or "80". Host "h" with port "8080" gives "Host:
  // h:8080".
  if (!targetHost_.empty())
    headers.Add("Host: " + targetHost_ + (targetPort_.empty() || targetPort_ == "80" ? "" : ":" + targetPort_));
  if (noCache_) headers.Add("Pragma: no-cache");
  add("Proxy-Connection: ", currProxyConnection_);
  if (withBody) {
    int64_t length = 0;
    // The length is what remains of sendStream_ past its position, e.g. size 100 at position 40
    // gives 60. It is 0 during a negotiate step or without a stream.
    if (!NegotiateStepUnderWay() && sendStream_) length = sendStream_->Size() - sendStream_->Position();
    headers.Add("Content-Length: " + std::to_string(length));
  }
  // A zero modifiedSince_ means no condition is sent.
  if (modifiedSince_ != 0) headers.Add("If-Modified-Since: " + FormatRfc1123Date(modifiedSince_) + " GMT");
  add("", AuthorizationLine());
  add("", ProxyAuthorizationLine());
  add("Cookie: ", cookie_);
  // Either end alone gives an open range: begin "500" with an empty end gives "bytes=500-".
  if (!contentRangeBegin_.empty() || !contentRangeEnd_.empty())
    headers.Add("Range: bytes=" + contentRangeBegin_ + "-" + contentRangeEnd_);

  if (CheckLogOptions(loProtSpecInfo)) {
    std::string text = std::to_string(headers.Count()) + " header lines to send\r\n";
    for (int i = 0; i < headers.Count(); ++i) text += headers[i] + "\r\n";
    DebugLog(loProtSpecInfo, text);
  }
  // Handlers may edit the list; any line left empty or all blanks is skipped below.
  TriggerBeforeHeaderSend(method, &headers);
  for (int i = 0; i < headers.Count(); ++i)
    if (!Trim(headers[i]).empty()) SendHeaderLine(headers[i]);
  TriggerRequestHeaderEnd();
  SendHeaderLine("");

  // Handlers of the head events may have closed the socket; then nothing is sent.
  if (ctrlSocket_->State() != wsConnected) return;  // a handler ended it
  // The whole head goes to the socket as one block and is sent by the Send call that follows.
  ctrlSocket_->PutDataInSendBuffer(requestStream_.Memory(), static_cast<int>(requestStream_.Size()));
  requestStream_.Clear();
  ctrlSocket_->Send(nullptr, 0);
  DebugLog(loProtSpecInfo, "SendRequest Done");
}

// ---------------------------------------------------------------------------
// Receiving

void THttpClient::ResetReceiveBuffer()
{
  // Bumping rcvGeneration_ lets each loop that saved the old value see, through ReceiveReset, that
  // the buffer was reset under it, and stop.
  rcvdCnt_ = 0;
  rcvdBuffer_[0] = 0;
  ++rcvGeneration_;
}

// Drops the first n bytes and moves the rest down, keeping the buffer NUL-terminated. An n at or
// past the count empties it.
void THttpClient::ConsumeReceived(int n)
{
  if (n >= rcvdCnt_) {
    rcvdCnt_ = 0;
  } else {
    std::memmove(rcvdBuffer_, rcvdBuffer_ + n, rcvdCnt_ - n);
    rcvdCnt_ -= n;
  }
  rcvdBuffer_[rcvdCnt_] = 0;
}

void THttpClient::SocketDataAvailable(TObject*, int)
{
  if (inDataAvailable_) {
    // A handler is running the message loop inside a delivery: what the
    // socket has is taken now (the socket may be about to close) and
    // handed on once the delivery under way is done.
    char block[kHeadBufferSize];
    int n = ctrlSocket_->Receive(block, sizeof block);
    if (n > 0) {
      CountReceived(n);
      pendingRcvd_.append(block, n);
    }
    return;
  }
  inDataAvailable_ = true;
  struct Reset {
    THttpClient* self;
    ~Reset() { self->inDataAvailable_ = false; }
  } reset{this};

  const uint32_t generation = rcvGeneration_;
  // Fast path, taken only while a body is awaited with nothing buffered. Otherwise new bytes queue
  // behind the buffered ones, so the order holds.
  if (state_ == httpWaitingBody && rcvdCnt_ == 0 && requestType_ != httpHEAD && !bodyDone_) {
    // Body bytes go straight to the body block, never past the length.
    int64_t want = bodyReadSize_;
    // With contentLength_ 1000 and 900 counted, want shrinks to 100. The lower bound of 1 still
    // asks the socket for a byte when the count is already reached.
    if (transferEncoding_ != "chunked" && contentLength_ >= 0)
      want = std::clamp<int64_t>(contentLength_ - rcvdCount_, 1, want);
    // Under bandwidth control, no more than the sample still allows.
    if (bandwidthTimer_ && bandwidthTimer_->Enabled())
      want = std::clamp<int64_t>(bandwidthMaxCount_ - bandwidthCount_, 1, want);
    // The body block is allocated on first use.
    if (bodyBlock_.size() < static_cast<size_t>(kBodyBlockSize)) bodyBlock_.resize(kBodyBlockSize);
    int n = ctrlSocket_->Receive(bodyBlock_.data(), static_cast<int>(want));
    if (n <= 0) return;
    CountReceived(n);
    // After an abort, received bytes are counted but not delivered.
    if (requestType_ == httpABORT) return;
    GetBodyLineNext(bodyBlock_.data(), n);
  } else {
    int room = kHeadBufferSize - rcvdCnt_;
    if (room > 0) {
      int n = ctrlSocket_->Receive(rcvdBuffer_ + rcvdCnt_, room);
      if (n <= 0) return;
      rcvdCnt_ += n;
      rcvdBuffer_[rcvdCnt_] = 0;
      CountReceived(n);
      if (requestType_ == httpABORT) return;
    }
    // Lines, or the buffered body start, are handed on from the head buffer.
    ProcessReceived();
  }
  // What nested deliveries took, then a close that came meanwhile.
  while (!pendingRcvd_.empty() || deferredClose_) {
    // Bytes taken by nested deliveries are processed in arrival order. After a reset they belong
    // to a request that has ended and are dropped. A deferred close runs only once none remain.
    if (ReceiveReset(generation)) {
      pendingRcvd_.clear();
    } else if (!pendingRcvd_.empty()) {
      std::string bytes;
      bytes.swap(pendingRcvd_);
      ProcessBytes(bytes.data(), static_cast<int>(bytes.size()));
      continue;
    }
    if (deferredClose_) {
      deferredClose_ = false;
      // Cleared before SessionClosed rather than on return, so deliveries started from the close
      // handler are not treated as nested.
      inDataAvailable_ = false;
      SessionClosed(ctrlSocket_, deferredCloseError_);
      return;
    }
  }
}

// Same split as SocketDataAvailable, but for bytes that were already read.
void THttpClient::ProcessBytes(const char* data, int len)
{
  const uint32_t generation = rcvGeneration_;
  while (len > 0 && !ReceiveReset(generation)) {
    if (state_ == httpWaitingBody && rcvdCnt_ == 0 && requestType_ != httpHEAD && !bodyDone_) {
      int take = len;
      // If contentLength_ is 1000, 990 are counted and 50 arrive, 10 go to the body. The other 40
      // go into the head buffer.
      if (transferEncoding_ != "chunked" && contentLength_ >= 0)
        take = static_cast<int>(std::min<int64_t>(take, contentLength_ - rcvdCount_));
      if (take > 0) {
        GetBodyLineNext(data, take);
        data += take;
        len -= take;
        continue;
      }
    }
    int room = kHeadBufferSize - rcvdCnt_;
    if (room <= 0) {
      // The buffer is only full here if a line outgrew it, so everything held is dropped.
      ResetReceiveBuffer();  // only a line too long fills it: the request has ended
      return;
    }
    int take = std::min(room, len);
    std::memcpy(rcvdBuffer_ + rcvdCnt_, data, take);
    rcvdCnt_ += take;
    rcvdBuffer_[rcvdCnt_] = 0;
    data += take;
    len -= take;
    ProcessReceived();
  }
}

void THttpClient::ProcessReceived()
{
  const uint32_t generation = rcvGeneration_;
  // Stops when the buffer is empty or a handler reset it.
  while (rcvdCnt_ > 0 && !ReceiveReset(generation)) {
    if (state_ == httpWaitingBody) {
      if (requestType_ == httpHEAD) {
        // A body after a HEAD is not read.
        ResetReceiveBuffer();
        // The connection is dropped rather than read past the body of a HEAD.
        ctrlSocket_->Abort();
        return;
      }
      // Bytes after the body's end are discarded.
      if (bodyDone_) {
        ResetReceiveBuffer();
        return;
      }
      int n = rcvdCnt_;
      if (transferEncoding_ != "chunked" && contentLength_ >= 0)
        n = static_cast<int>(std::min<int64_t>(n, contentLength_ - rcvdCount_));
      if (n <= 0) {
        ResetReceiveBuffer();
        return;
      }
      GetBodyLineNext(rcvdBuffer_, n);
      // A handler may have reset the buffer; consuming n bytes then would eat bytes that arrived
      // since.
      if (ReceiveReset(generation)) return;
      ConsumeReceived(n);
      continue;
    }
    char* lf = static_cast<char*>(std::memchr(rcvdBuffer_, '\n', rcvdCnt_));
    if (!lf) {
      if (rcvdCnt_ >= kHeadBufferSize) {
        // A line longer than the buffer: no server of ours sends one.
        if (state_ == httpWaitingHeader)
          ProtocolFailure(httperrProtocol, "Header line too long");
        else
          ResetReceiveBuffer();
      }
      return;
    }
    const int lineLength = static_cast<int>(lf - rcvdBuffer_);
    int cut = lineLength;
    // A line may end in CRLF or LF alone. lastLineEnd_ keeps which one, so a line handed on as
    // body gets its own end back.
    if (cut > 0 && rcvdBuffer_[cut - 1] == '\r') --cut;
    std::string line(rcvdBuffer_, cut);
    lastLineEnd_ = cut < lineLength ? "\r\n" : "\n";
    ConsumeReceived(lineLength + 1);
    if (CheckLogOptions(loProtSpecDump)) DebugLog(loProtSpecDump, ">|" + line + "|");
    // Outside the head, a line only raises OnDataPush; its text is dropped.
    if (state_ == httpWaitingHeader)
      ParseHeaderLine(line);
    else if (OnDataPush)
      OnDataPush(this, 0);
  }
}

void THttpClient::ProtocolFailure(int code, const std::string& why)
{
  DebugLog(loProtSpecErr, "Bad response: " + why);
  FailRequest(code);
  // The close handler is set again before closing, so the failed request's end still goes through
  // SessionClosed.
  ctrlSocket_->OnSessionClosed = TSessionClosed(this, &THttpClient::SessionClosed);
  CloseConnection();
}

// ---------------------------------------------------------------------------
// The response head

void THttpClient::ParseHeaderLine(const std::string& line)
{
  if (headerLineCount_ == 0 && line.empty()) return;  // blank lines before the status line
  ++headerLineCount_;
  if (headerLineCount_ == 1) TriggerHeaderBegin();

  // A first line starting "<HTML>" or "<!DOCTYPE", in any case, means the server sent no head.
  // substr clamps short lines, so they simply do not match.
  if (headerLineCount_ == 1 && !line.empty() && line[0] == '<' &&
      (UpperCase(std::string_view(line).substr(0, 6)) == "<HTML>" ||
       UpperCase(std::string_view(line).substr(0, 9)) == "<!DOCTYPE")) {
    // No head at all: the document itself.
    if (contentType_.empty()) contentType_ = "text/html";
    SetState(httpWaitingBody);
    TriggerHeaderEnd();
    // Handlers of the head's end may have stopped the request.
    if (state_ != httpWaitingBody) return;
    StartBody();
    if (state_ != httpWaitingBody) return;
    // The first line becomes body with the line end it arrived with.
    std::string first = line + lastLineEnd_;
    GetBodyLineNext(first.data(), static_cast<int>(first.size()));
    return;
  }

  if (!line.empty()) responseHeaders_.Add(line);

  if (headerLineCount_ == 1) {
    // Any other first line raises OnDataPush2 and rolls the count back, so the next line is tried
    // as a status line. The line itself was already added to responseHeaders_.
    if (line.rfind("HTTP/1.0", 0) != 0 && line.rfind("HTTP/1.1", 0) != 0) {
      if (OnDataPush2) OnDataPush2(this);
      --headerLineCount_;
      inHeader_ = false;
      return;
    }
    // Characters 5..7 of the line: "HTTP/1.1" gives "1.1".
    responseVersion_ = line.substr(5, 3);
    // Either side at 1.0 means the connection closes after the reply; a later Connection header
    // can change this.
    closeReq_ = requestVer_ == "1.0" || responseVersion_ == "1.0";
    if (CheckLogOptions(loProtSpecInfo)) DebugLog(loProtSpecInfo, std::string("FCloseReq=") + (closeReq_ ? "1" : "0"));
    // The code is the first digit at or after index 9: three digits, then the end or a space.
    // "HTTP/1.1 200 OK" gives 200 and "OK"; "HTTP/1.1 2000" fails.
    size_t at = line.find_first_of("0123456789", 9);
    if (at == std::string::npos || at + 3 > line.size() || !AllDigits(std::string_view(line).substr(at, 3)) ||
        (at + 3 < line.size() && line[at + 3] != ' ')) {
      ProtocolFailure(httperrProtocol, "Bad status line");
      return;
    }
    statusCode_ = (line[at] - '0') * 100 + (line[at + 1] - '0') * 10 + (line[at + 2] - '0');
    reasonPhrase_ = at + 4 <= line.size() ? line.substr(at + 4) : "";
    if (OnHeaderData) OnHeaderData(this);
    return;
  }

  if (line.empty()) {
    DebugLog(loProtSpecInfo, "End of header");
    // A 100 answer is dropped entirely, and the next line is read as a fresh status line.
    if (responseVersion_ == "1.1" && statusCode_ == 100) {
      // An interim answer: the real status line follows.
      responseHeaders_.Clear();
      headerLineCount_ = 0;
      statusCode_ = 0;
      reasonPhrase_.clear();
      inHeader_ = false;
      return;
    }
    HeaderEnded();
    return;
  }

  size_t colon = line.find(':');
  if (colon != std::string::npos) {
    const std::string name = LowerCase(std::string_view(line).substr(0, colon));
    size_t from = line.find_first_not_of(' ', colon + 1);
    const std::string value = from == std::string::npos ? "" : line.substr(from);
    // For PUT the location is only recorded. Otherwise only a 3xx other than 304 relocates, and
    // only with following on. A false ApplyLocation stops this line.
    if (name == "location") {
      if (requestType_ == httpPUT) {
        currentLocation_ = Trim(value);
      } else if (followRelocation_ && statusCode_ >= 300 && statusCode_ < 400 && statusCode_ != 304) {
        // Only a redirection moves the request elsewhere.
        locationFlag_ = true;
        if (!ApplyLocation(value)) return;
      }
    } else if (name == "content-length") {
      const std::string digits = Trim(value);
      // At most 18 digits, so stoll cannot overflow int64: 18 nines still fit.
      if (!AllDigits(digits) || digits.size() > 18) {
        ProtocolFailure(httperrProtocol, "Bad content length");
        return;
      }
      contentLength_ = std::stoll(digits);
    } else if (name == "transfer-encoding") {
      transferEncoding_ = LowerCase(TrimRight(value));
    } else if (name == "content-range") {
      // "bytes first-last/total"; "bytes */total" (416) names no range.
      size_t dash = value.find('-');
      if (dash != std::string::npos && dash >= 6) {
        contentRangeBegin_ = Trim(value.substr(6, dash - 6));
        size_t slash = value.find('/', dash);
        contentRangeEnd_ =
            Trim(value.substr(dash + 1, slash == std::string::npos ? std::string::npos : slash - dash - 1));
      }
    } else if (name == "accept-ranges") {
      acceptRanges_ = value;
    } else if (name == "content-type") {
      contentType_ = LowerCase(value);
    } else if (name == "www-authenticate" || name == "proxy-authenticate") {
      authHeaders_.Add(value);
    } else if (name == "set-cookie") {
      bool accept = true;
      TriggerCookie(value, accept);
    } else if (name == "connection" || name == "proxy-connection") {
      const std::string v = LowerCase(Trim(value));
      if (v == "close")
        closeReq_ = true;
      else if (v == "keep-alive")
        closeReq_ = false;
    } else if (name == "content-encoding") {
      contentEncoding_ = value;
    }
  }
  if (OnHeaderData) OnHeaderData(this);
}

void THttpClient::HeaderEnded()
{
  TriggerHeaderEnd();
  if (state_ != httpWaitingHeader) return;  // aborted meanwhile
  bool body;
  // The body is absent for HEAD, for length 0, and for 1xx, 204 and 304. It is also absent for
  // 301, 302, 401 and 407 when neither a length nor chunking announces one.
  if (requestType_ == httpHEAD || contentLength_ == 0)
    body = false;
  else if (statusCode_ < 200 || statusCode_ == 204 || statusCode_ == 304)
    body = false;  // never a body, whatever the head says
  else if (contentLength_ == -1 && transferEncoding_ != "chunked" &&
           (statusCode_ == 301 || statusCode_ == 302 || statusCode_ == 401 || statusCode_ == 407))
    body = false;
  else
    body = true;

  if (body) {
    const size_t dot = docName_.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : LowerCase(std::string_view(docName_).substr(dot));
    // An HTML document whose name has no extension or ends ".exe" gets ".htm": "index" becomes
    // "index.htm". With no dot, substr(0, npos) keeps the whole name.
    if ((ext.empty() || ext == ".exe") && contentType_ == "text/html") docName_ = docName_.substr(0, dot) + ".htm";
    SetState(httpWaitingBody);
    StartBody();
    // Bytes already buffered are handed on by the receive loop that called us.
    return;  // bytes already held are handed on by the receive loop
  }
  if (locationFlag_) {
    StartRelocation();
    return;
  }
  // On a kept connection the client is ready at once; otherwise the socket closes once pending
  // data are sent.
  if (!closeReq_) {
    PostSetReady();
    return;
  }
  // Nothing more to read: a HEAD's body, if the server sends one, is dropped.
  if (requestType_ == httpHEAD) SetState(httpWaitingBody);
  ctrlSocket_->CloseDelayed();
}

// ---------------------------------------------------------------------------
// The body

void THttpClient::StartBody()
{
  docStarted_ = true;
  bodyDone_ = false;
  chunkState_ = 0;
  chunkLength_ = 0;
  chunkRcvd_ = 0;
  chunkDigits_ = 0;
  // Recorded so BodyDone can log how many decoded bytes reached the stream.
  docStartPosition_ = responseStream_ ? responseStream_->Position() : 0;
  // The body of a relocation answer is read and dropped: it is not the
  // document asked for.
  if (locationFlag_) return;
  const uint32_t generation = rcvGeneration_;
  TriggerDocBegin();
  // A DocBegin handler may have ended the request; then no decoders are made.
  if (ReceiveReset(generation) || state_ != httpWaitingBody) return;
  // The result is not checked; per the handler's contract, an unregistered coding leaves the body
  // undecoded.
  contentCodingHnd_->PrepareDecoders(contentEncoding_);
}

void THttpClient::GetBodyLineNext(const char* data, int len)
{
  // A body may arrive with no StartBody yet, e.g. when the status line itself was HTML.
  if (!docStarted_) StartBody();
  const uint32_t generation = rcvGeneration_;
  if (transferEncoding_ != "chunked") {
    // rcvdCount_ counts bytes as they came off the wire, before decoding.
    rcvdCount_ += len;
    if (!locationFlag_) contentCodingHnd_->WriteBuffer(data, len);
    if (ReceiveReset(generation) || state_ != httpWaitingBody) return;
    if (contentLength_ >= 0 && rcvdCount_ >= contentLength_) BodyDone();
    return;
  }

  int i = 0;
  // State 4 runs even with no bytes left, so the end of the last chunk completes the body at once.
  while (i < len || chunkState_ == 4) {
    switch (chunkState_) {
      case 0: {  // the size, in hexadecimal
        int v = HexDigitValue(data[i]);
        if (v >= 0) {
          // Sixteen digits at most, and no sign bit: a size beyond that is
          // no chunk of ours.
          if (++chunkDigits_ > 16 || chunkLength_ > (INT64_MAX >> 4)) {
            ProtocolFailure(httperrProtocol, "Chunk size too large");
            return;
          }
          chunkLength_ = chunkLength_ * 16 + v;
          ++i;
          break;
        }
        // A size line that starts with something other than a hex digit is refused.
        if (chunkDigits_ == 0) {
          ProtocolFailure(httperrProtocol, "No chunk size");
          return;
        }
        if (CheckLogOptions(loProtSpecDump)) DebugLog(loProtSpecDump, "ChunkLength = " + std::to_string(chunkLength_));
        chunkState_ = 1;
        break;
      }
      // Chunk extensions and the size line's end are skipped. If the LF comes in a later read, it
      // is found then.
      case 1: {  // extensions up to the end of the size line
        const void* lf = std::memchr(data + i, '\n', len - i);
        if (!lf) {
          i = len;
          break;
        }
        i = static_cast<int>(static_cast<const char*>(lf) - data) + 1;
        chunkState_ = 2;
        break;
      }
      case 2: {  // the data
        // Takes the rest of the chunk or the bytes left in this block, whichever is less.
        int n = static_cast<int>(std::min<int64_t>(chunkLength_ - chunkRcvd_, len - i));
        if (n > 0) {
          rcvdCount_ += n;
          chunkRcvd_ += n;
          if (!locationFlag_) contentCodingHnd_->WriteBuffer(data + i, n);
          if (ReceiveReset(generation) || state_ != httpWaitingBody) return;
          i += n;
        }
        if (chunkRcvd_ >= chunkLength_) chunkState_ = 3;
        break;
      }
      case 3: {  // the line end after the data
        const void* lf = std::memchr(data + i, '\n', len - i);
        if (!lf) {
          i = len;
          break;
        }
        i = static_cast<int>(static_cast<const char*>(lf) - data) + 1;
        // A zero-size chunk is the last. "0\r\n\r\n" is handled as state 1 eating "0\r\n", then
        // state 3 eating the second "\r\n", then state 4.
        chunkState_ = chunkLength_ != 0 ? 0 : 4;
        chunkLength_ = 0;
        chunkRcvd_ = 0;
        chunkDigits_ = 0;
        break;
      }
      case 4:
        DebugLog(loProtSpecInfo, "httpChunkDone, end of document");
        BodyDone();
        return;
    }
  }
}

void THttpClient::BodyDone()
{
  // Set first, so bytes arriving while the handlers below run are dropped.
  bodyDone_ = true;
  DebugLog(loProtSpecInfo, "End of document");
  SetState(httpBodyReceived);
  StopBandwidthTimer();
  const uint32_t generation = rcvGeneration_;
  if (!locationFlag_) {
    // Decoders are flushed before DocEnd, so the stream holds the whole document when DocEnd
    // fires.
    contentCodingHnd_->Complete();
    if (CheckLogOptions(loProtSpecInfo)) {
      int64_t stored = responseStream_ ? responseStream_->Position() - docStartPosition_ : 0;
      DebugLog(loProtSpecInfo, " content uncompressed from " + std::to_string(rcvdCount_) + " bytes to " +
                                   std::to_string(stored) + " bytes");
    }
    TriggerDocEnd();
  }
  if (ReceiveReset(generation) || state_ != httpBodyReceived) return;
  // A relocation reply goes on to the new address. Otherwise the connection closes or the client
  // becomes ready.
  if (locationFlag_)
    StartRelocation();
  else if (closeReq_)
    ctrlSocket_->CloseDelayed();
  else
    PostSetReady();
}
