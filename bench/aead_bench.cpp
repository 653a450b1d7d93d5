// seal + open of a 16 KiB frame against Botan's ChaCha20-Poly1305 driven directly: the wrapper
// (argument checks, byte array copies) should add little to the cipher itself.
#include "sync/crypto_util.h"

#include <botan/aead.h>

#include <benchmark/benchmark.h>

namespace {

// Sends one fixed key, plaintext and associated data down two paths, kuvra's seal and open and a
// Botan encryptor and decryptor used directly, so the two times can be set side by side. Both
// loops make a fresh nonce from a running counter, which puts the cost of counterNonce on both
// sides.
const QByteArray key(32, '\x42');
const QByteArray plaintext(16 * 1024, '\x17');
const QByteArray aad = "frame";

void sealAndOpen16KiB(benchmark::State &state)
{
    std::uint64_t counter = 0;
    for (auto _ : state) {
        const QByteArray nonce = kuvra::counterNonce(counter++);
        const QByteArray box = kuvra::seal(key, nonce, plaintext, aad);
        benchmark::DoNotOptimize(kuvra::open(key, box, nonce, aad));
    }
}

void botanDirect16KiB(benchmark::State &state)
{
    auto encryptor = Botan::AEAD_Mode::create_or_throw("ChaCha20Poly1305", Botan::ENCRYPTION);
    auto decryptor = Botan::AEAD_Mode::create_or_throw("ChaCha20Poly1305", Botan::DECRYPTION);
    const auto *keyBytes = reinterpret_cast<const uint8_t *>(key.constData());
    // The key is set once, ahead of the timed loop, while seal and open are handed the key again
    // on each call.
    encryptor->set_key(keyBytes, 32);
    decryptor->set_key(keyBytes, 32);
    const auto *aadBytes = reinterpret_cast<const uint8_t *>(aad.constData());
    const auto *plain = reinterpret_cast<const uint8_t *>(plaintext.constData());
    std::uint64_t counter = 0;
    for (auto _ : state) {
        const QByteArray nonce = kuvra::counterNonce(counter++);
        const auto *nonceBytes = reinterpret_cast<const uint8_t *>(nonce.constData());
        // finish works in place, so a round needs its own copy of the plaintext: sealing grows
        // 16384 bytes by the 16-byte tag to 16400, and opening checks the tag and cuts it off
        // again.
        Botan::secure_vector<uint8_t> buffer(plain, plain + plaintext.size());
        encryptor->set_associated_data(aadBytes, aad.size());
        encryptor->start(nonceBytes, 12);
        encryptor->finish(buffer);
        decryptor->set_associated_data(aadBytes, aad.size());
        decryptor->start(nonceBytes, 12);
        decryptor->finish(buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
}

} // namespace

BENCHMARK(botanDirect16KiB);
BENCHMARK(sealAndOpen16KiB);
