/*
 * Builds a store in the run's folder on the first call and fills it through its write connection,
 * then hands every later caller a reference to that same store, so rows one benchmark changes stay
 * changed for the next.
 */
#pragma once

// The 100,000-sample library of random embeddings the embedding walk and the
// classification passes run on, made once per run and shared by them.

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapEmbedder.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/DataStructures/VectorCodec.hpp"

namespace velk::bench {

inline constexpr std::int64_t embeddedRows = 100'000;
inline constexpr std::size_t embeddedWidth = 512;

// Ok, regular two-second samples embedded (512 halves each) under the
// current CLAP version, on one added folder.
inline LibraryStore& embeddedLibrary() {
    // A static local of an inline function is one object across all translation units, and its
    // initialiser runs once even if threads race to it.
    static const std::unique_ptr<LibraryStore> store = [] {
        auto made = std::make_unique<LibraryStore>(runFolder() / "embeddings.sqlite");
        auto& db = made->writeConnection();
        db.run("INSERT INTO roots(id, path) VALUES(1, '/lib')");
        // The fixed seed repeats the same vectors on every run with the same standard library.
        std::mt19937 random(5);
        std::normal_distribution<float> normal(0.0f, 0.1f);
        std::vector<float> vector(embeddedWidth);
        const std::string version = ClapEmbedder::versionTag();
        // One transaction spares a commit per inserted row.
        db.transaction([&] {
            db.withPrepared("INSERT INTO samples(id, root_id, rel_path, name, ext, size, mtime, status, model_version, "
                            "embedding, duration, regular_sample, indexed_at) "
                            "VALUES(?, 1, ?, 's', 'wav', 1, 0, 'ok', ?, ?, 2.0, 1, 1000.0)",
                            [&](PreparedStatement& statement) {
                                for (std::int64_t id = 1; id <= embeddedRows; ++id) {
                                    // Overwrites the whole reused vector; it isn't normalised: 512
                                    // × 0.1² = 5.12, so lengths lie near 2.26, not 1.
                                    for (auto& value : vector) value = normal(random);
                                    statement.bindInt(1, id);
                                    statement.bindText(2, std::string("s").append(std::to_string(id)));
                                    statement.bindText(3, version);
                                    // At two bytes a value a blob is 1,024 bytes, about 102 MB
                                    // over all rows.
                                    statement.bindBlob(4, VectorCodec::encodeFloat16(vector));
                                    statement.stepAndReset();
                                }
                            });
        });
        return made;
    }();
    return *store;
}

}  // namespace velk::bench
