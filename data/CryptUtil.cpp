#include "data/CryptUtil.h"

#include "app/FileUtil.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nettle/md5.h>
#include <nettle/sha1.h>

namespace {

// The fixed pass phrase: exactly these 15 bytes are hashed, nothing else.
constexpr char kPassPhrase[] = "HarborLinenTusk";
constexpr std::size_t kPassPhraseLen = sizeof kPassPhrase - 1;
static_assert(kPassPhraseLen == 15);

const char kFnCreate[] = "CCryptUtil::CreateDataFile()";
const char kFnRead[] = "CCryptUtil::ReadDataFile()";

const char kMsgInvalid[] = "暗号化情報が不正です。";
const char kMsgOpenFailed[] = "ファイルオープンの処理に失敗しました。";

std::string bracket(const char* opening, const std::string& value) {
    return opening + value + "】";
}

// The C library's words for an errno value as they are in every locale: the log and the tools
// read the same whatever the language (the window shows the locale's, GetShownFaultText).
std::string os_text(int err) {
    const char* text = ::strerrordesc_np(err);
    return text ? text : "Unknown error " + std::to_string(err);
}

void put_le32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t get_le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Unit of the streaming loops: small enough to stay in the processor's cache between reading,
// ciphering, digesting and writing it.
constexpr std::size_t kChunk = std::size_t{256} << 10;

// The cipher and digest state of one data file, fed chunk by chunk. The digest is always taken
// over the ciphertext.
class CCipherStream {
public:
    explicit CCipherStream(const arcfour_ctx& key) : m_rc4(key) { md5_init(&m_md5); }
    ~CCipherStream() { ::explicit_bzero(&m_rc4, sizeof m_rc4); }
    CCipherStream(const CCipherStream&) = delete;
    CCipherStream& operator=(const CCipherStream&) = delete;

    // Enciphers n bytes from src into dst (may be the same) and digests the ciphertext.
    void Encipher(std::size_t n, uint8_t* dst, const uint8_t* src) {
        arcfour_crypt(&m_rc4, n, dst, src);
        md5_update(&m_md5, n, dst);
    }
    // Digests n bytes of ciphertext and deciphers them where they lie.
    void Decipher(std::size_t n, uint8_t* p) {
        md5_update(&m_md5, n, p);
        arcfour_crypt(&m_rc4, n, p, p);
    }
    // Digests ciphertext only.
    void Digest(std::size_t n, const uint8_t* p) { md5_update(&m_md5, n, p); }
    void Finish(uint8_t* pDigest) { md5_digest(&m_md5, MD5_DIGEST_SIZE, pDigest); }

private:
    arcfour_ctx m_rc4; // keystream from its first byte
    md5_ctx m_md5;
};

// The 24 bytes in front of the ciphertext: digest length, digest, ciphertext length.
struct CHead {
    uint8_t bytes[8 + MD5_DIGEST_SIZE] = {};
    explicit CHead(uint32_t dwCipherLen = 0) {
        put_le32(bytes, MD5_DIGEST_SIZE);
        put_le32(bytes + 4 + MD5_DIGEST_SIZE, dwCipherLen);
    }
    uint8_t* Digest() { return bytes + 4; }
    void SetLength(uint32_t dwCipherLen) { put_le32(bytes + 4 + MD5_DIGEST_SIZE, dwCipherLen); }
};

} // namespace

CCryptUtil::CCryptUtil() {
    std::memset(&m_rc4Key, 0, sizeof m_rc4Key);
}

CCryptUtil::~CCryptUtil() {
    ::explicit_bzero(&m_rc4Key, sizeof m_rc4Key);
}

int CCryptUtil::InitCrypt() {
    // Key = first 16 bytes of SHA-1 over the pass phrase; no salt, so every run and machine
    // derives the same key and files stay interchangeable.
    sha1_ctx sha;
    sha1_init(&sha);
    sha1_update(&sha, kPassPhraseLen, reinterpret_cast<const uint8_t*>(kPassPhrase));
    uint8_t digest[SHA1_DIGEST_SIZE];
    sha1_digest(&sha, sizeof digest, digest);
    arcfour128_set_key(&m_rc4Key, digest);
    ::explicit_bzero(digest, sizeof digest);
    return 1;
}

void CCryptUtil::_SetFault(EDataFault nFault, int nErrno, uint64_t qwSize, uint64_t qwNeeded) {
    m_nLastFault = nFault;
    m_nLastErrno = nErrno;
    m_qwFaultSize = qwSize;
    m_qwFaultNeeded = qwNeeded;
    m_strFaultPath.clear();
}

int CCryptUtil::_FailWrite(int nErrno) {
    _SetFault(EDataFault::Write, nErrno);
    errno = nErrno;
    LogReport(m_log, BRX_SITE, kFnCreate, kFnCreate, os_text(nErrno));
    return 0;
}

std::string CCryptUtil::GetLastFaultText() const {
    auto n = [](uint64_t v) { return std::to_string(v); };
    switch (m_nLastFault) {
    case EDataFault::None:
        return "no failure";
    case EDataFault::Parameter:
        return "no file name or no buffer given";
    case EDataFault::Encipher:
        return "cannot encipher the data";
    case EDataFault::Open:
        return "cannot open: " + os_text(m_nLastErrno);
    case EDataFault::NotRegular:
        return "not a regular file but a folder, a pipe, a device or a socket";
    case EDataFault::FolderLocked:
        return "the folder " + m_strFaultPath + " cannot be written (" + os_text(m_nLastErrno) +
               "); save in another folder";
    case EDataFault::Status:
        return "cannot get the file size: " + os_text(m_nLastErrno);
    case EDataFault::TooLarge:
        return "too large: " + n(m_qwFaultSize) + " bytes, a data file may have at most " +
               n(m_qwFaultNeeded);
    case EDataFault::TooShort:
        return "too short: " + n(m_qwFaultSize) + " bytes, a data file has at least 8";
    case EDataFault::DigestTooLarge:
        return "too short: " + n(m_qwFaultSize) + " bytes, but its digest length field needs " +
               n(m_qwFaultNeeded);
    case EDataFault::Read:
        return m_nLastErrno ? "cannot read: " + os_text(m_nLastErrno)
                            : std::string("cannot read: the file ended early (changed while "
                                          "being read?)");
    case EDataFault::SizeMismatch:
        return "size mismatch: " + n(m_qwFaultSize) + " bytes, but its length fields call for " +
               n(m_qwFaultNeeded) + " (cut short or extended)";
    case EDataFault::DigestMismatch:
        return "digest mismatch: the contents are damaged or were changed";
    case EDataFault::Decipher:
        return "cannot decipher the data";
    case EDataFault::Write:
        return "cannot write: " + os_text(m_nLastErrno);
    case EDataFault::Input:
        return m_nLastErrno == EAGAIN ? std::string("the text changed while it was being read")
                                      : "cannot read: " + os_text(m_nLastErrno);
    case EDataFault::Changed:
        return "the file changed while it was being read";
    }
    return "unknown failure";
}

int CCryptUtil::_FailOpen(int nErr) {
    errno = nErr;
    LogReport(m_log, BRX_SITE, kFnCreate, "file.Open()", kMsgOpenFailed);
    _SetFault(EDataFault::Open, nErr);
    return 0;
}

int CCryptUtil::_BeginWrite(const std::string& strPath, bool bHaveText, bool bAllowDirect,
                            CCryptUtil* pCrypt, COutputFile* pOut) {
    _SetFault(EDataFault::None);
    if (strPath.empty() || !bHaveText) {
        LogReport(m_log, BRX_SITE, kFnCreate, "暗号ファイル作成処理パラメータチェック処理",
                  kMsgInvalid + bracket(" 暗号化ファイル名【", strPath));
        _SetFault(EDataFault::Parameter);
        return 0;
    }
    if (pCrypt->InitCrypt() == 0) {
        LogReport(m_log, BRX_SITE, kFnCreate, "CCryptUtil.Encrypt()", "暗号化処理に失敗しました。");
        _SetFault(EDataFault::Encipher);
        return 0;
    }
    if (pOut->Open(strPath, bAllowDirect))
        return 1;
    const int nErr = errno;
    switch (pOut->Refusal()) {
    case COutputFile::ERefusal::NotRegular:
        _FailOpen(nErr);
        _SetFault(EDataFault::NotRegular, nErr);
        return 0;
    case COutputFile::ERefusal::FolderLocked: {
        // The new file is made beside the old one, so the folder must take it.
        _FailOpen(nErr);
        _SetFault(EDataFault::FolderLocked, nErr);
        const std::string folder = FolderOf(pOut->Target());
        m_strFaultPath = folder.empty() ? std::string("./") : folder;
        return 0;
    }
    default:
        return _FailOpen(nErr);
    }
}

int CCryptUtil::_FinishWrite(COutputFile* pOut) {
    if (!pOut->Commit())
        return _FailWrite(errno);
    m_stamp = pOut->Written();
    return 1;
}

int CCryptUtil::CreateDataFile(std::string strPath, uint32_t dwLen, const uint8_t* pData) {
    CCryptUtil crypt; // a fresh key for every file
    // Everything goes to a new file beside the target, which replaces the target only once
    // all of it is on disk: a failed save never costs the user the previous file.
    COutputFile temp;
    if (!_BeginWrite(strPath, pData != nullptr, false, &crypt, &temp))
        return 0;
    // The digest goes in last, once the ciphertext it covers has been written behind it.
    CHead head(dwLen);
    if (!WriteFull(temp.Fd(), head.bytes, sizeof head.bytes))
        return _FailWrite(errno);
    CCipherStream stream(crypt.m_rc4Key);
    std::unique_ptr<uint8_t[]> chunk(new uint8_t[std::min<std::size_t>(kChunk, dwLen) + 1]);
    for (std::size_t off = 0; off < dwLen;) {
        const std::size_t n = std::min<std::size_t>(kChunk, dwLen - off);
        stream.Encipher(n, chunk.get(), pData + off);
        if (!WriteFull(temp.Fd(), chunk.get(), n))
            return _FailWrite(errno);
        off += n;
    }
    stream.Finish(head.Digest());
    if (!WriteFull(temp.Fd(), head.Digest(), MD5_DIGEST_SIZE, 4))
        return _FailWrite(errno);
    return _FinishWrite(&temp);
}

int CCryptUtil::_BeginRead(const std::string& strPath, bool bOutputs, uint64_t qwMaxSize,
                           CCryptUtil* pCrypt, CFd* pFile, uint32_t* pdwCipherLen,
                           uint8_t* pStored) {
    _SetFault(EDataFault::None);
    if (strPath.empty() || !bOutputs) {
        LogReport(m_log, BRX_SITE, kFnRead, "暗号ファイル読込処理パラメータチェック処理",
                  kMsgInvalid + bracket(" 暗号化ファイル名【", strPath));
        _SetFault(EDataFault::Parameter);
        return 1;
    }
    struct stat st {};
    pFile->Reset(OpenRegularFile(strPath, &st));
    if (!pFile->IsOpen()) {
        // A folder, a pipe or a device holds no data file, and opening one never waits.
        _SetFault(errno == EINVAL ? EDataFault::NotRegular : EDataFault::Open, errno);
        LogReport(m_log, BRX_SITE, kFnRead, "file.Open()", kMsgOpenFailed);
        return 1;
    }
    const int fd = pFile->Get();
    m_stamp = CFileStamp::Of(st);
    // Every size below comes from here; the length fields are never trusted beyond it.
    const uint64_t qwSize = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    if (qwSize > qwMaxSize) {
        _SetFault(EDataFault::TooLarge, 0, qwSize, qwMaxSize);
        LogReport(m_log, BRX_SITE, kFnRead, "file size limit check",
                  "The file is larger than a data file may be: " + std::to_string(qwSize) +
                      " bytes, at most " + std::to_string(qwMaxSize));
        return 1;
    }
    if (qwSize < 8) {
        _SetFault(EDataFault::TooShort, 0, qwSize, 8);
        LogReport(m_log, BRX_SITE, kFnRead, "最小ファイルサイズチェック()",
                  "ファイルデータが最小データサイズ2バイト以下です。");
        return 1;
    }
    uint8_t field[4];
    if (ReadFull(fd, field, 4) != 4) {
        _SetFault(EDataFault::Read, errno);
        LogReport(m_log, BRX_SITE, kFnRead, "file.Read()", "ファイル読込処理に失敗しました。");
        return 1;
    }
    const uint32_t dwDigestLen = get_le32(field);
    if (qwSize < uint64_t{dwDigestLen} + 8) {
        _SetFault(EDataFault::DigestTooLarge, 0, qwSize, uint64_t{dwDigestLen} + 8);
        LogReport(m_log, BRX_SITE, kFnRead, "ハッシュサイズを考慮したファイルサイズチェック()",
                  "ファイルデータからハッシュデータを抜かしたサイズが最小データサイズ2バイト以下"
                  "です。");
        return 1;
    }
    // Only an MD5 digest can ever match; any other length is stepped over, not held in memory.
    const bool bMd5 = dwDigestLen == MD5_DIGEST_SIZE;
    const bool bStored =
        bMd5 ? ReadFull(fd, pStored, MD5_DIGEST_SIZE) == MD5_DIGEST_SIZE
             : ::lseek(fd, static_cast<off_t>(dwDigestLen), SEEK_CUR) == off_t{4} + dwDigestLen;
    if (!bStored) {
        _SetFault(EDataFault::Read, errno);
        LogReport(m_log, BRX_SITE, kFnRead, "file.Read()", "ハッシュデータ読込処理エラー");
        return 1;
    }
    if (ReadFull(fd, field, 4) != 4) {
        _SetFault(EDataFault::Read, errno);
        LogReport(m_log, BRX_SITE, kFnRead, "暗号文サイズ読込()", "暗号文サイズチェック処理エラー");
        return 1;
    }
    const uint32_t dwCipherLen = get_le32(field);
    const uint64_t qwNeeded = uint64_t{dwDigestLen} + dwCipherLen + 8;
    if (qwSize != qwNeeded || !bMd5) {
        if (_ChangedWhileRead(fd))
            return 1;
        _SetFault(qwSize != qwNeeded ? EDataFault::SizeMismatch : EDataFault::DigestMismatch, 0,
                  qwSize, qwNeeded);
        return 4;
    }
    if (pCrypt->InitCrypt() == 0) {
        _SetFault(EDataFault::Decipher);
        LogReport(m_log, BRX_SITE, kFnRead, "Decrypt()", "復号化取得処理に失敗しました。");
        return 1;
    }
    *pdwCipherLen = dwCipherLen;
    return -1;
}

int CCryptUtil::_ChangedWhileRead(int nFd) {
    struct stat st {};
    if (::fstat(nFd, &st) != 0 || CFileStamp::Of(st) == m_stamp)
        return 0;
    _SetFault(EDataFault::Changed);
    LogReport(m_log, BRX_SITE, kFnRead, "file.Read()", "The file changed while it was being read.");
    return 1;
}

int CCryptUtil::_DigestMismatch(uint32_t dwCipherLen, int nFd) {
    if (_ChangedWhileRead(nFd))
        return 1;
    // The whole file as its header says it should be: the header, the digest and the text.
    _SetFault(EDataFault::DigestMismatch, 0, uint64_t{dwCipherLen} + 24,
              uint64_t{dwCipherLen} + 24);
    return 4;
}

int CCryptUtil::_ReadFailed(int nErr, int nFd) {
    if (_ChangedWhileRead(nFd))
        return 1;
    _SetFault(EDataFault::Read, nErr);
    errno = nErr;
    LogReport(m_log, BRX_SITE, kFnRead, "file.Read()", "暗号文サイズ読込み");
    return 1;
}

int CCryptUtil::ReadDataFile(std::string strPath, uint32_t* pdwLen, uint8_t** ppData,
                             uint64_t qwMaxSize) {
    CCryptUtil crypt; // a fresh key for every file
    CFd file;
    uint32_t dwCipherLen = 0;
    uint8_t stored[MD5_DIGEST_SIZE];
    if (int rc =
            _BeginRead(strPath, pdwLen && ppData, qwMaxSize, &crypt, &file, &dwCipherLen, stored);
        rc >= 0)
        return rc;
    // The ciphertext buffer becomes the plaintext buffer: deciphered in place, handed out.
    std::unique_ptr<uint8_t[]> data(new uint8_t[dwCipherLen]);
    CCipherStream stream(crypt.m_rc4Key);
    for (std::size_t off = 0; off < dwCipherLen;) {
        const std::size_t n = std::min<std::size_t>(kChunk, dwCipherLen - off);
        if (ReadFull(file.Get(), data.get() + off, n) != n)
            return _ReadFailed(errno, file.Get());
        stream.Decipher(n, data.get() + off);
        off += n;
    }
    uint8_t computed[MD5_DIGEST_SIZE];
    stream.Finish(computed);
    if (std::memcmp(computed, stored, MD5_DIGEST_SIZE) != 0)
        return _DigestMismatch(dwCipherLen, file.Get());
    *pdwLen = dwCipherLen;
    *ppData = data.release();
    return 0;
}

int CCryptUtil::DecodeDataFile(std::string strPath, int nOutFd, bool bCheckFirst,
                               uint32_t* pdwLen) {
    CCryptUtil crypt; // a fresh key for every file
    CFd file;
    uint32_t dwCipherLen = 0;
    uint8_t stored[MD5_DIGEST_SIZE];
    if (int rc = _BeginRead(strPath, true, UINT64_MAX, &crypt, &file, &dwCipherLen, stored);
        rc >= 0)
        return rc;
    const off_t start = off_t{8} + MD5_DIGEST_SIZE;
    std::unique_ptr<uint8_t[]> chunk(new uint8_t[kChunk]);
    uint8_t computed[MD5_DIGEST_SIZE];
    // Reads the ciphertext piece by piece into chunk and hands each piece to fn; 0, or the
    // first failure.
    auto each_piece = [&](auto fn) -> int {
        for (std::size_t off = 0; off < dwCipherLen;) {
            const std::size_t n = std::min<std::size_t>(kChunk, dwCipherLen - off);
            if (ReadFull(file.Get(), chunk.get(), n) != n)
                return _ReadFailed(errno, file.Get());
            if (const int rc = fn(n); rc != 0)
                return rc;
            off += n;
        }
        return 0;
    };
    if (bCheckFirst || nOutFd < 0) {
        // Nothing may go out before the whole file is known to be intact.
        CCipherStream check(crypt.m_rc4Key);
        if (const int rc = each_piece([&](std::size_t n) {
                check.Digest(n, chunk.get());
                return 0;
            }))
            return rc;
        check.Finish(computed);
        if (std::memcmp(computed, stored, MD5_DIGEST_SIZE) != 0)
            return _DigestMismatch(dwCipherLen, file.Get());
        if (pdwLen)
            *pdwLen = dwCipherLen;
        if (nOutFd < 0)
            return 0;
        if (::lseek(file.Get(), start, SEEK_SET) != start)
            return _ReadFailed(errno, file.Get());
    }
    CCipherStream stream(crypt.m_rc4Key);
    if (const int rc = each_piece([&](std::size_t n) {
            stream.Decipher(n, chunk.get());
            if (!WriteFull(nOutFd, chunk.get(), n)) {
                _SetFault(EDataFault::Write, errno);
                return 1;
            }
            return 0;
        }))
        return rc;
    stream.Finish(computed);
    // Checked first: a difference now means the file changed while it was being read.
    if (std::memcmp(computed, stored, MD5_DIGEST_SIZE) != 0)
        return _DigestMismatch(dwCipherLen, file.Get());
    if (pdwLen)
        *pdwLen = dwCipherLen;
    return 0;
}

int CCryptUtil::_FailInput(int nErr) {
    _SetFault(EDataFault::Input, nErr);
    errno = nErr;
    LogReport(m_log, BRX_SITE, kFnCreate, "read()", os_text(nErr));
    return 0;
}

int CCryptUtil::EncodeDataFile(int nInFd, std::string strPath) {
    CCryptUtil crypt; // a fresh key for every file
    COutputFile out;
    if (!_BeginWrite(strPath, nInFd >= 0, true, &crypt, &out))
        return 0;
    std::unique_ptr<uint8_t[]> chunk(new uint8_t[kChunk]);
    auto tooLarge = [&](uint64_t qwSize) {
        _SetFault(EDataFault::TooLarge, EFBIG, qwSize, UINT32_MAX);
        errno = EFBIG;
        LogReport(m_log, BRX_SITE, kFnCreate, "read()", GetLastFaultText());
        return 0;
    };
    // One pass over the text to its end: enciphers and digests it, and writes the ciphertext
    // to nOut (nowhere when < 0). False on a failure (recorded).
    auto pass = [&](CCipherStream& stream, int nOut, uint64_t* pqwTotal) {
        *pqwTotal = 0;
        for (;;) {
            const std::size_t n = ReadFull(nInFd, chunk.get(), kChunk);
            if (n < kChunk && errno != 0)
                return _FailInput(errno) != 0;
            *pqwTotal += n;
            if (*pqwTotal > UINT32_MAX)
                return tooLarge(*pqwTotal) != 0;
            stream.Encipher(n, chunk.get(), chunk.get());
            if (nOut >= 0 && n > 0 && !WriteFull(nOut, chunk.get(), n))
                return _FailWrite(errno) != 0;
            if (n < kChunk)
                return true;
        }
    };

    if (!out.IsDirect()) {
        // Streamed into a new file beside the target; both length and digest go in last.
        CHead head;
        if (!WriteFull(out.Fd(), head.bytes, sizeof head.bytes))
            return _FailWrite(errno);
        CCipherStream stream(crypt.m_rc4Key);
        uint64_t qwTotal = 0;
        if (!pass(stream, out.Fd(), &qwTotal))
            return 0;
        stream.Finish(head.Digest());
        head.SetLength(static_cast<uint32_t>(qwTotal));
        if (!WriteFull(out.Fd(), head.Digest(), sizeof head.bytes - 4, 4))
            return _FailWrite(errno);
        return _FinishWrite(&out);
    }

    // A pipe or device takes the bytes in order, so the digest must be known first: a file
    // as input is read twice, anything else is held in memory.
    CHead head;
    struct stat st;
    const off_t start = ::lseek(nInFd, 0, SEEK_CUR);
    if (::fstat(nInFd, &st) == 0 && S_ISREG(st.st_mode) && start >= 0) {
        CCipherStream first(crypt.m_rc4Key);
        uint64_t qwTotal = 0;
        if (!pass(first, -1, &qwTotal))
            return 0;
        first.Finish(head.Digest());
        head.SetLength(static_cast<uint32_t>(qwTotal));
        if (::lseek(nInFd, start, SEEK_SET) != start)
            return _FailInput(errno);
        if (!WriteFull(out.Fd(), head.bytes, sizeof head.bytes))
            return _FailWrite(errno);
        CCipherStream second(crypt.m_rc4Key);
        uint64_t qwAgain = 0;
        if (!pass(second, out.Fd(), &qwAgain))
            return 0;
        uint8_t again[MD5_DIGEST_SIZE];
        second.Finish(again);
        if (qwAgain != qwTotal || std::memcmp(again, head.Digest(), MD5_DIGEST_SIZE) != 0)
            return _FailInput(EAGAIN); // the input changed between the two passes
    } else {
        std::vector<uint8_t> all;
        for (std::size_t n = kChunk; n == kChunk;) {
            n = ReadFull(nInFd, chunk.get(), kChunk);
            if (n < kChunk && errno != 0)
                return _FailInput(errno);
            if (all.size() + n > UINT32_MAX)
                return tooLarge(all.size() + n);
            all.insert(all.end(), chunk.get(), chunk.get() + n);
        }
        CCipherStream stream(crypt.m_rc4Key);
        stream.Encipher(all.size(), all.data(), all.data());
        stream.Finish(head.Digest());
        head.SetLength(static_cast<uint32_t>(all.size()));
        if (!WriteFull(out.Fd(), head.bytes, sizeof head.bytes) ||
            !WriteFull(out.Fd(), all.data(), all.size()))
            return _FailWrite(errno);
    }
    return _FinishWrite(&out);
}
