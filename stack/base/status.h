/*
 * Integer status codes shared across the stack, grouped by range: 0 is success, the 70000s are
 * generic errors, 120000 plus errno carries an operating-system error, 170000 plus a SIP response
 * code carries that response, the 171000s are SIP-layer errors and the 220000s are media errors.
 * Callers compare results against these constants and can pass any of them to status_text for a
 * readable message. The helpers are constexpr, so the codes they build can also be used in
 * constant expressions.
 */
#pragma once
// Status codes of the stack: 0 is success, every other value names an error and has a text.
#include <string>

namespace tvx::base {

using status_t = int;

constexpr status_t kSuccess = 0;

// Generic stack errors.
constexpr status_t kErrUnknown = 70001;
constexpr status_t kErrInvalidArg = 70004;
constexpr status_t kErrNotFound = 70006;
constexpr status_t kErrNoMemory = 70007;
constexpr status_t kErrBug = 70008;
constexpr status_t kErrTimedOut = 70009;
constexpr status_t kErrTooMany = 70010;
constexpr status_t kErrBusy = 70011;
constexpr status_t kErrNotSupported = 70012;
constexpr status_t kErrInvalidOp = 70013;
constexpr status_t kErrCancelled = 70014;
constexpr status_t kErrExists = 70015;
constexpr status_t kErrEof = 70016;
constexpr status_t kErrTooBig = 70017;
constexpr status_t kErrResolve = 70018;
constexpr status_t kErrTooSmall = 70019;

// Operating-system errors: 120000 + errno.
constexpr status_t kErrnoStart = 120000;
// Adds the errno value to the range base, so errno 2 becomes 120002; subtracting kErrnoStart gets
// the errno back.
constexpr status_t status_from_errno(int err) { return kErrnoStart + err; }

// SIP layer. 170000 + a SIP response code (100..699) carries that response as a status.
constexpr status_t kSipErrStart = 170000;
// A 486 response becomes 170486; responses 100..699 land in 170100..170699, below the first named
// SIP error at 171001, so the two never collide.
constexpr status_t status_from_sip_code(int code) { return kSipErrStart + code; }
constexpr status_t kSipErrBusy = 171001;
constexpr status_t kSipErrShutdown = 171003;
constexpr status_t kSipErrNotInitialized = 171004;
constexpr status_t kSipErrInvalidMsg = 171020;
constexpr status_t kSipErrMsgTooLong = 171023;
constexpr status_t kSipErrPartialMsg = 171024;
constexpr status_t kSipErrInvalidStatus = 171030;
constexpr status_t kSipErrInvalidUri = 171040;
constexpr status_t kSipErrMissingHeader = 171050;
constexpr status_t kSipErrInvalidHeader = 171051;
constexpr status_t kSipErrUnsupportedTransport = 171060;
constexpr status_t kSipErrTransportUnavailable = 171065;
constexpr status_t kSipErrTransactionDestroyed = 171070;
constexpr status_t kSipErrNoCredential = 171101;
constexpr status_t kSipErrAuthFailed = 171102;
constexpr status_t kSipErrSessionState = 171140;
constexpr status_t kSipErrNoSdp = 171141;

// Media layer.
constexpr status_t kMediaErrStart = 220000;
// The named media codes sit above kMediaErrStart, which itself names no error.
constexpr status_t kMediaErrSdpInvalid = 220021;
constexpr status_t kMediaErrSdpMissingRtpmap = 220030;
constexpr status_t kMediaErrSdpNoUsableAddress = 220031;
constexpr status_t kMediaErrSdpNegNoAnswerCodec = 220049;
constexpr status_t kMediaErrSdpNegNoAnswerUnknown = 220050;
constexpr status_t kMediaErrSdpNegNoMedia = 220051;
constexpr status_t kMediaErrCodecUnsupported = 220080;
constexpr status_t kMediaErrCodecFrameTooShort = 220084;
constexpr status_t kMediaErrRtpInvalidVersion = 220122;
constexpr status_t kMediaErrRtpInvalidPacketLength = 220125;
constexpr status_t kMediaErrRtpSessionRestart = 220130;
constexpr status_t kMediaErrSoundDeviceNotFound = 220160;
constexpr status_t kMediaErrWavInvalid = 220170;
constexpr status_t kMediaErrWavUnsupported = 220171;
constexpr status_t kMediaErrJitterBufferFull = 220200;

// The human-readable text of a status; unknown codes get a generic text with the number.
std::string status_text(status_t status);

}  // namespace tvx::base
