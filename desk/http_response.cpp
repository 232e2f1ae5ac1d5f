#include "desk/http_response.h"

#include <algorithm>

namespace desk::http {

namespace {

bool EqualsNoCase(const QByteArray& a, const char* b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

bool HasToken(const QByteArray& list, const char* token) {
  for (const QByteArray& part : list.split(',')) {
    if (EqualsNoCase(part.trimmed(), token)) return true;
  }
  return false;
}

bool ParseDecimal(const QByteArray& text, qint64& value) {
  if (text.isEmpty() || text.size() > 18) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

bool ParseHex(const QByteArray& text, qint64& value) {
  if (text.isEmpty() || text.size() > 15) return false;
  value = 0;
  for (const char c : text) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return false;
    value = value * 16 + digit;
  }
  return true;
}

}  // namespace

ResponseParser::State ResponseParser::fail() {
  phase_ = Phase::Done;
  state_ = State::Failed;
  return state_;
}

bool ResponseParser::takeLine(QByteArray& line) {
  const qsizetype newline = buffer_.indexOf('\n');
  if (newline < 0) {
    // A line that never ends is refused rather than buffered for ever.
    if (headerBytes_ + buffer_.size() > kMaxHeaderBytes) fail();
    return false;
  }
  headerBytes_ += newline + 1;
  if (headerBytes_ > kMaxHeaderBytes) {
    fail();
    return false;
  }
  line = buffer_.left(newline);
  if (line.endsWith('\r')) line.chop(1);
  buffer_.remove(0, newline + 1);
  return true;
}

bool ResponseParser::parseStatusLine(const QByteArray& line) {
  // "HTTP/1.1 200 OK"; the reason phrase may be missing.
  if (line.size() < 12 || !line.startsWith("HTTP/1.") || line[8] != ' ') return false;
  if (line[7] != '0' && line[7] != '1') return false;
  minorVersion_ = line[7] - '0';
  qint64 status = 0;
  if (!ParseDecimal(line.mid(9, 3), status) || status < 100) return false;
  if (line.size() > 12 && line[12] != ' ') return false;
  response_.status = static_cast<int>(status);
  return true;
}

bool ResponseParser::parseHeader(const QByteArray& line) {
  if (line.startsWith(' ') || line.startsWith('\t')) return true;  // folded line: nothing we need
  const qsizetype colon = line.indexOf(':');
  if (colon <= 0) return false;
  const QByteArray name = line.left(colon).trimmed();
  const QByteArray value = line.mid(colon + 1).trimmed();
  if (EqualsNoCase(name, "Content-Length")) {
    qint64 length = 0;
    if (!ParseDecimal(value, length)) return false;
    if (haveLength_ && length != contentLength_) return false;
    haveLength_ = true;
    contentLength_ = length;
  } else if (EqualsNoCase(name, "Transfer-Encoding")) {
    // Only the chunked coding is understood; we never ask for compression.
    const QList<QByteArray> codings = value.split(',');
    if (!EqualsNoCase(codings.last().trimmed(), "chunked")) return false;
    for (qsizetype i = 0; i + 1 < codings.size(); ++i) {
      if (!EqualsNoCase(codings[i].trimmed(), "identity")) return false;
    }
    chunked_ = true;
  } else if (EqualsNoCase(name, "Connection")) {
    connectionClose_ = connectionClose_ || HasToken(value, "close");
    connectionKeepAlive_ = connectionKeepAlive_ || HasToken(value, "keep-alive");
  } else if (EqualsNoCase(name, "Set-Cookie")) {
    response_.setCookies.append(value);
  }
  return true;
}

bool ResponseParser::startBody() {
  const int status = response_.status;
  if (status >= 100 && status < 200) {
    if (status == 101) return false;  // we never ask to switch protocols
    // An interim answer; the real one follows.
    response_ = Response{};
    connectionClose_ = connectionKeepAlive_ = chunked_ = haveLength_ = false;
    contentLength_ = 0;
    phase_ = Phase::StatusLine;
    return true;
  }
  response_.keepAlive = minorVersion_ == 1 ? !connectionClose_ : (connectionKeepAlive_ && !connectionClose_);
  if (status == 204 || status == 304) {
    phase_ = Phase::Done;
  } else if (chunked_) {
    phase_ = Phase::ChunkSize;
  } else if (haveLength_) {
    if (contentLength_ > kMaxBodyBytes) return false;
    remaining_ = static_cast<qsizetype>(contentLength_);
    phase_ = remaining_ == 0 ? Phase::Done : Phase::FixedBody;
  } else {
    response_.keepAlive = false;
    phase_ = Phase::UntilClose;
  }
  return true;
}

bool ResponseParser::takeBody() {
  const qsizetype count = std::min(remaining_, buffer_.size());
  response_.body += buffer_.left(count);
  buffer_.remove(0, count);
  remaining_ -= count;
  return remaining_ == 0;
}

ResponseParser::State ResponseParser::feed(const QByteArray& bytes) {
  if (state_ != State::NeedMore) return state_;
  if (!bytes.isEmpty()) anyBytes_ = true;
  buffer_ += bytes;
  QByteArray line;
  while (phase_ != Phase::Done) {
    switch (phase_) {
      case Phase::StatusLine:
        if (!takeLine(line)) return state_;
        if (!parseStatusLine(line)) return fail();
        phase_ = Phase::Headers;
        break;
      case Phase::Headers:
        if (!takeLine(line)) return state_;
        if (line.isEmpty()) {
          if (!startBody()) return fail();
        } else if (!parseHeader(line)) {
          return fail();
        }
        break;
      case Phase::FixedBody:
        if (!takeBody()) return state_;
        phase_ = Phase::Done;
        break;
      case Phase::ChunkSize: {
        // The line limit holds for each chunk line, not for all of them
        // together; the body limit bounds how many there can be.
        headerBytes_ = 0;
        if (!takeLine(line)) return state_;
        const qsizetype extension = line.indexOf(';');
        qint64 size = 0;
        if (!ParseHex((extension < 0 ? line : line.left(extension)).trimmed(), size)) return fail();
        if (size > kMaxBodyBytes - response_.body.size()) return fail();
        remaining_ = static_cast<qsizetype>(size);
        phase_ = size == 0 ? Phase::Trailers : Phase::ChunkData;
        headerBytes_ = 0;
        break;
      }
      case Phase::ChunkData:
        if (!takeBody()) return state_;
        phase_ = Phase::ChunkEnd;
        break;
      case Phase::ChunkEnd:
        headerBytes_ = 0;
        if (!takeLine(line)) return state_;
        if (!line.isEmpty()) return fail();
        phase_ = Phase::ChunkSize;
        break;
      case Phase::Trailers:
        if (!takeLine(line)) return state_;
        if (line.isEmpty()) phase_ = Phase::Done;
        break;
      case Phase::UntilClose:
        if (response_.body.size() + buffer_.size() > kMaxBodyBytes) return fail();
        response_.body += buffer_;
        buffer_.clear();
        return state_;
      case Phase::Done:
        break;
    }
  }
  state_ = State::Complete;
  return state_;
}

ResponseParser::State ResponseParser::finish() {
  if (state_ != State::NeedMore) return state_;
  if (phase_ == Phase::UntilClose) {
    state_ = State::Complete;
    return state_;
  }
  return fail();
}

}  // namespace desk::http
