// The cipher of the data files against independently computed answers.

#include <nettle/sha1.h>

#include "data/CryptUtil.h"
#include "tests/data/DataTestSupport.h"

using namespace datatest;

namespace {

// Expected values computed outside this code base:
//   key  = first 16 bytes of `printf HarborLinenTusk | sha1sum`
//   data = `openssl enc -rc4 -K 24268df522c9fe3d85dcb096c6931665 -nosalt
//           -provider legacy -provider default`
const char kShortPlain[] = "XML_PARA_VER=1.0";
const char kShortCipherHex[] = "f6b5c0d0dd968b62a2ffb55ce51688a9";
// 1000 bytes i % 251: SHA-1 of the openssl output (reaches well past the 256-byte key table).
const char kLongCipherSha1[] = "33d54d17f8651cb414ddfeda2db560834d803c4b";

Bytes LongPlain() {
    Bytes b(1000);
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<uint8_t>(i % 251);
    return b;
}

std::string Sha1Hex(const Bytes& data) {
    sha1_ctx ctx;
    sha1_init(&ctx);
    sha1_update(&ctx, data.size(), data.data());
    uint8_t digest[SHA1_DIGEST_SIZE];
    sha1_digest(&ctx, sizeof digest, digest);
    return ToHex(digest, sizeof digest);
}

class CryptTest : public CDataTest {
protected:
    // The ciphertext part of a data file written for plain (behind its 24 header bytes).
    Bytes CipherOf(const Bytes& plain) {
        const fs::path file = m_dir / "cipher.nsr";
        CCryptUtil crypt;
        EXPECT_EQ(
            crypt.CreateDataFile(file.string(), static_cast<uint32_t>(plain.size()), plain.data()),
            1);
        const Bytes all = ReadBytes(file);
        return all.size() < 24 ? Bytes{} : Bytes(all.begin() + 24, all.end());
    }
};

} // namespace

TEST_F(CryptTest, EnciphersLikeAnIndependentRc4WithTheFixedKey) {
    for (int round = 0; round < 2; ++round) { // the keystream starts afresh for every file
        const Bytes cipher = CipherOf(FromText(kShortPlain));
        EXPECT_EQ(ToHex(cipher.data(), cipher.size()), kShortCipherHex) << "round " << round;
    }
    EXPECT_EQ(Sha1Hex(CipherOf(LongPlain())), kLongCipherSha1);
    ExpectNoRecord();
}

TEST_F(CryptTest, InitCryptIsIdempotent) {
    CCryptUtil crypt;
    EXPECT_EQ(crypt.InitCrypt(), 1);
    EXPECT_EQ(crypt.InitCrypt(), 1);
    ExpectNoRecord();
}
