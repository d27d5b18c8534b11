// TCustomLineNetSocket: line assembly, delivery and editing.
#include "net/LineNetSocket.h"

#include <algorithm>
#include <cstring>
#include <string_view>

TCustomLineNetSocket::TCustomLineNetSocket(TComponent* owner) : TCustomSocksNetSocket(owner) {}

void TCustomLineNetSocket::Connect()
{
  if (hSocket_ == INVALID_SOCKET_HANDLE || state_ == wsClosed) ResetHeldData();
  TCustomSocksNetSocket::Connect();
}

void TCustomLineNetSocket::DupConnected()
{
  ResetHeldData();
  TCustomSocksNetSocket::DupConnected();
}

int TCustomLineNetSocket::SendLine(const std::string& str)
{
  if (str.empty()) return 0;
  std::string line = str + lineEnd_;
  return Send(line.data(), static_cast<int>(line.size()));
}

int TCustomLineNetSocket::GetRcvdCount()
{
  if (lineMode_) return lineLength_;
  if (rcvdCnt_ > 0) return rcvdCnt_;
  return TCustomSocksNetSocket::GetRcvdCount();
}

void TCustomLineNetSocket::SetLineMode(bool value)
{
  if (value == lineMode_) return;
  lineMode_ = value;
  // Held bytes are looked at afresh under the new mode.
  lineLength_ = 0;
  scanned_ = 0;
  if (rcvdCnt_ > 0 && handle_) PostMessageW(handle_, WM_TRIGGER_DATA_AVAILABLE, 0, 0);
}

void TCustomLineNetSocket::WndProc(TMessage& msg)
{
  if (msg.Msg == WM_TRIGGER_DATA_AVAILABLE) {
    Redeliver();
    return;
  }
  TCustomSocksNetSocket::WndProc(msg);
}

void TCustomLineNetSocket::Redeliver()
{
  // A delivery already running (a handler pumping messages) sees the
  // change itself.
  if (inLineStep_) return;
  int passes = 0;
  while (rcvdCnt_ > 0) {
    const uint32_t generation = heldGeneration_;
    const int before = rcvdCnt_;
    lineFound_ = false;
    TriggerDataAvailable(0);
    ++passes;
    if (generation != heldGeneration_ || rcvdCnt_ == 0) break;
    if (lineMode_) {
      if (passes >= 4 && !lineFound_) break;
    } else if (rcvdCnt_ == before) {
      break;  // nobody takes the raw bytes: offering them again would never end
    }
  }
}

// ---------------------------------------------------------------------------
// Receiving

bool TCustomLineNetSocket::TriggerDataAvailable(int error)
{
  if (!lineMode_ || lineEnd_.empty() || SocksPhase() != 0) return TCustomSocksNetSocket::TriggerDataAvailable(error);
  LineStep(error);
  return true;
}

int TCustomLineNetSocket::DoRecv(void* buffer, int len, int flags)
{
  int available = lineMode_ ? lineLength_ : rcvdCnt_;
  if (available <= 0) return TCustomSocksNetSocket::DoRecv(buffer, len, flags);
  int n = std::clamp(len, 0, available);
  if (n > 0) std::memcpy(buffer, Held(), n);
  if (lineMode_) lineLength_ -= n;
  Consume(n);
  return n;
}

void TCustomLineNetSocket::LineStep(int error)
{
  const int oldCnt = rcvdCnt_;
  int read = 0;
  if (hSocket_ != INVALID_SOCKET_HANDLE) {
    Winsock::u_long pending = 0;
    if (Winsock::ioctlsocket(hSocket_, Winsock::FIONREAD, &pending) == Winsock::SOCKET_ERROR) {
      lastError_ = Winsock::WSAGetLastError();
      return;
    }
    const int count = pending == 0 ? 255 : static_cast<int>(std::min<Winsock::u_long>(pending, 1 << 24));
    if (head_ > 0) {
      std::memmove(buf_.data(), Held(), rcvdCnt_);
      head_ = 0;
    }
    if (buf_.size() < static_cast<size_t>(rcvdCnt_) + count + 1) buf_.resize(rcvdCnt_ + count + 1);
    // Straight from the socket: the application's Receive counts the bytes
    // when it takes them.
    read = TCustomSocksNetSocket::DoRecv(Held() + rcvdCnt_, count, 0);
    if (read < 0) {
      lastError_ = Winsock::WSAGetLastError();
      read = 0;
    }
    rcvdCnt_ += read;
    Held()[rcvdCnt_] = 0;
  }
  if (read > 0) {
    const uint32_t generation = heldGeneration_;
    if (lineEdit_)
      EditLine(oldCnt);
    else if (lineEcho_ && state_ == wsConnected)
      Send(Held() + oldCnt, read);
    if (generation != heldGeneration_) return;
  }
  // A handler pumping messages brought us here again: the delivery under
  // way takes the new bytes.
  if (inLineStep_ || rcvdCnt_ == 0) return;

  inLineStep_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{inLineStep_};

  const uint32_t generation = heldGeneration_;
  DeliverHeld(error, false);
  if (generation != heldGeneration_ || !lineMode_) return;
  if (lineLimit_ > 0 && rcvdCnt_ > lineLimit_) {
    bool clearData = true;
    TriggerLineLimitExceeded(rcvdCnt_, clearData);
    if (clearData && generation == heldGeneration_) Consume(rcvdCnt_);
  }
}

int TCustomLineNetSocket::FindLineEnd()
{
  const size_t len = lineEnd_.size();
  size_t pos = std::string_view(Held(), rcvdCnt_).find(lineEnd_, scanned_);
  if (pos != std::string_view::npos) return static_cast<int>(pos);
  // A line end split between two reads is found once its rest arrives.
  scanned_ = std::max(0, rcvdCnt_ - static_cast<int>(len) + 1);
  return -1;
}

void TCustomLineNetSocket::DeliverHeld(int error, bool last)
{
  const uint32_t generation = heldGeneration_;
  while (rcvdCnt_ > 0 && generation == heldGeneration_) {
    if (!lineMode_ || lineEnd_.empty()) {
      // Line mode went off: the rest goes raw through the same event.
      const int before = rcvdCnt_;
      if (!TCustomSocksNetSocket::TriggerDataAvailable(error)) break;
      if (generation != heldGeneration_) break;
      if (!lineMode_ && rcvdCnt_ == before) break;  // the handler takes no more
      continue;
    }
    int pos = FindLineEnd();
    if (pos >= 0) {
      lineLength_ = pos + static_cast<int>(lineEnd_.size());
    } else if (last) {
      lineLength_ = rcvdCnt_;  // the session ended without a line end
    } else {
      break;
    }
    lineReceived_ = true;
    lineFound_ = true;
    while (lineMode_ && lineLength_ > 0) {
      const int before = lineLength_;
      if (!TCustomSocksNetSocket::TriggerDataAvailable(error)) break;  // no handler: dropped
      if (generation != heldGeneration_) return;
      if (lineLength_ == before) break;  // not taken: dropped
    }
    // What the handler left of the line is dropped.
    if (lineMode_ && lineLength_ > 0) Consume(lineLength_);
    lineLength_ = 0;
    scanned_ = 0;
  }
}

void TCustomLineNetSocket::Consume(int count)
{
  count = std::clamp(count, 0, rcvdCnt_);
  head_ += count;
  rcvdCnt_ -= count;
  scanned_ = std::max(0, scanned_ - count);
  if (rcvdCnt_ == 0) head_ = 0;
}

void TCustomLineNetSocket::ResetHeldData()
{
  std::vector<char>().swap(buf_);
  head_ = 0;
  rcvdCnt_ = 0;
  scanned_ = 0;
  lineLength_ = 0;
  ++heldGeneration_;
}

void TCustomLineNetSocket::EditLine(int from)
{
  std::string edited(Held(), from);
  std::string echo;
  for (int i = from; i < rcvdCnt_; ++i) {
    const char c = Held()[i];
    if (c == '\b') {
      // The line being delivered (a handler pumping messages) stays whole.
      if (edited.size() > static_cast<size_t>(lineLength_)) {
        edited.pop_back();
        echo += "\b \b";
      }
    } else if (c == '\t') {
      size_t lineStart = edited.find_last_of("\r\n");
      size_t column = lineStart == std::string::npos ? edited.size() : edited.size() - lineStart - 1;
      size_t spaces = 8 - column % 8;
      edited.append(spaces, ' ');
      echo.append(spaces, ' ');
    } else {
      edited += c;
      echo += c;
    }
  }
  // The edited bytes replace the held data (a backspace may reach into
  // bytes held from an earlier read).
  if (buf_.size() < static_cast<size_t>(head_) + edited.size() + 1) buf_.resize(head_ + edited.size() + 1);
  std::memcpy(Held(), edited.data(), edited.size());
  rcvdCnt_ = static_cast<int>(edited.size());
  Held()[rcvdCnt_] = 0;
  scanned_ = std::min(scanned_, rcvdCnt_);
  if (lineEcho_ && !echo.empty() && state_ == wsConnected) Send(echo.data(), static_cast<int>(echo.size()));
}

// ---------------------------------------------------------------------------
// Events

void TCustomLineNetSocket::TriggerSessionClosed(int error)
{
  lineReceived_ = true;
  // The held bytes are the session's last line, even without a line end.
  if (lineMode_ && rcvdCnt_ > 0 && !inLineStep_) {
    inLineStep_ = true;
    DeliverHeld(0, true);
    inLineStep_ = false;
  }
  ResetHeldData();
  TCustomSocksNetSocket::TriggerSessionClosed(error);
}

void TCustomLineNetSocket::TriggerLineLimitExceeded(int count, bool& clearData)
{
  if (OnLineLimitExceeded) OnLineLimitExceeded(this, count, clearData);
}
