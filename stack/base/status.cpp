/*
 * Turns status codes into readable text. A fixed list of known codes is searched first. After
 * that, two numeric ranges are decoded: errno values offset by kErrnoStart and SIP response codes
 * offset by kSipErrStart. Any other code is reported as unknown together with its number, so no
 * status ever maps to an empty string.
 */
#include "stack/base/status.h"

#include <cstring>

namespace tvx::base {
namespace {

struct Entry {
  status_t code;
  const char* text;
};

// Searched linearly in this order, so if two entries shared a code the first text would win. A
// code missing from this list falls through to the range checks and may end up as unknown.
constexpr Entry kTexts[] = {
    {kSuccess, "Success"},
    {kErrUnknown, "Unknown Error (PJ_EUNKNOWN)"},
    {kErrInvalidArg, "Invalid argument (PJ_EINVAL)"},
    {kErrNotFound, "Not found (PJ_ENOTFOUND)"},
    {kErrNoMemory, "Not enough memory (PJ_ENOMEM)"},
    {kErrBug, "BUG DETECTED! (PJ_EBUG)"},
    {kErrTimedOut, "Operation timed out (PJ_ETIMEDOUT)"},
    {kErrTooMany, "Too many objects of the specified type (PJ_ETOOMANY)"},
    {kErrBusy, "Object is busy (PJ_EBUSY)"},
    {kErrNotSupported, "Option/operation is not supported (PJ_ENOTSUP)"},
    {kErrInvalidOp, "Invalid operation (PJ_EINVALIDOP)"},
    {kErrCancelled, "Operation cancelled (PJ_ECANCELLED)"},
    {kErrExists, "Object already exists (PJ_EEXISTS)"},
    {kErrEof, "End of file (PJ_EEOF)"},
    {kErrTooBig, "Size is too big (PJ_ETOOBIG)"},
    {kErrResolve, "gethostbyname() has returned error (PJ_ERESOLVE)"},
    {kErrTooSmall, "Size is too short (PJ_ETOOSMALL)"},
    {kSipErrBusy, "Object is busy (PJSIP_EBUSY)"},
    {kSipErrShutdown, "Stack is shutting down (PJSIP_ESHUTDOWN)"},
    {kSipErrNotInitialized, "SIP object is not initialized (PJSIP_ENOTINITIALIZED)"},
    {kSipErrInvalidMsg, "Invalid/unexpected SIP message (PJSIP_EINVALIDMSG)"},
    {kSipErrMsgTooLong, "Message too long (PJSIP_EMSGTOOLONG)"},
    {kSipErrPartialMsg, "Partial message (PJSIP_EPARTIALMSG)"},
    {kSipErrInvalidStatus, "Invalid status code (PJSIP_EINVALIDSTATUS)"},
    {kSipErrInvalidUri, "Invalid URI (PJSIP_EINVALIDURI)"},
    {kSipErrMissingHeader, "Missing required header(s) (PJSIP_EMISSINGHDR)"},
    {kSipErrInvalidHeader, "Invalid header field (PJSIP_EINVALIDHDR)"},
    {kSipErrUnsupportedTransport, "Unsupported transport (PJSIP_EUNSUPTRANSPORT)"},
    {kSipErrTransportUnavailable, "Transport not available (PJSIP_ETPNOTAVAIL)"},
    {kSipErrTransactionDestroyed, "Transaction has been destroyed (PJSIP_ETSXDESTROYED)"},
    {kSipErrNoCredential, "No suitable credential (PJSIP_ENOCREDENTIAL)"},
    {kSipErrAuthFailed, "Authentication failed (PJSIP_EFAILEDCREDENTIAL)"},
    {kSipErrSessionState, "Invalid session state (PJSIP_ESESSIONSTATE)"},
    {kSipErrNoSdp, "Missing SDP body (PJSIP_ENOSDP)"},
    {kMediaErrSdpInvalid, "Invalid SDP (PJMEDIA_SDP_EINSDP)"},
    {kMediaErrSdpMissingRtpmap, "Missing SDP rtpmap for dynamic payload type (PJMEDIA_SDP_EMISSINGRTPMAP)"},
    {kMediaErrSdpNoUsableAddress, "SDP connection address is not an IPv4 address"},
    {kMediaErrSdpNegNoAnswerCodec, "No suitable codec for remote offer (PJMEDIA_SDPNEG_NOANSCODEC)"},
    {kMediaErrSdpNegNoAnswerUnknown, "No suitable answer for unknown remote offer (PJMEDIA_SDPNEG_NOANSUNKNOWN)"},
    {kMediaErrSdpNegNoMedia, "No media is active after negotiation (PJMEDIA_SDPNEG_ENOMEDIA)"},
    {kMediaErrCodecUnsupported, "Unsupported codec (PJMEDIA_CODEC_EUNSUP)"},
    {kMediaErrCodecFrameTooShort, "Codec frame is too short (PJMEDIA_CODEC_EFRMTOOSHORT)"},
    {kMediaErrRtpInvalidVersion, "Invalid RTP version (PJMEDIA_RTP_EINVER)"},
    {kMediaErrRtpInvalidPacketLength, "Invalid RTP packet length (PJMEDIA_RTP_EINLEN)"},
    {kMediaErrRtpSessionRestart, "RTP session restarted (PJMEDIA_RTP_ESESSRESTART)"},
    {kMediaErrSoundDeviceNotFound, "Sound device not found (PJMEDIA_ESNDNODEV)"},
    {kMediaErrWavInvalid, "Invalid WAVE file (PJMEDIA_ENOTVALIDWAVE)"},
    {kMediaErrWavUnsupported, "Unsupported WAVE file format (PJMEDIA_EWAVEUNSUPP)"},
    {kMediaErrJitterBufferFull, "Jitter buffer is full (PJMEDIA_EJBFULL)"},
};

}  // namespace

// Builds a fresh string on each call, so the result stays valid after later calls and may be kept
// freely.
std::string status_text(status_t status) {
  for (const Entry& e : kTexts) {
    if (e.code == status) return e.text;
  }
  // The bound is strict, so kErrnoStart itself (errno 0) is not decoded. kErrnoStart + 2 gives the
  // system text for errno 2 followed by " (errno 2)". Values 10000 or more above the start fall
  // through.
  if (status > kErrnoStart && status < kErrnoStart + 10000) {
    const int err = status - kErrnoStart;
    char buf[160];
    // GNU strerror_r returns the text, which may or may not live in buf.
    const char* text = strerror_r(err, buf, sizeof buf);
    // Copying into a std::string at once keeps the result valid whether text points into buf or
    // into static storage.
    return std::string(text) + " (errno " + std::to_string(err) + ")";
  }
  // Only 100 to 699 above kSipErrStart count as SIP response codes: kSipErrStart + 486 reads "SIP
  // status 486". Values just above kSipErrStart are not decoded and fall to the unknown text.
  if (status >= kSipErrStart + 100 && status < kSipErrStart + 700) {
    return "SIP status " + std::to_string(status - kSipErrStart);
  }
  // The last resort keeps the raw number in the text, so an unlisted code can still be traced in
  // the log.
  return "Unknown error " + std::to_string(status);
}

}  // namespace tvx::base
