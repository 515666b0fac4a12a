// Loading a synthetic 25-bone x 3600-frame ".hxa" file (one minute of
// animation) through the animation manager, beside a reference that reads
// the whole file with one fread and builds the same keys directly. Prints
// the times (medians of seven samples, the sides taking turns), their
// ratio, and the memory the loaded channel holds.
#include "bench/bench_support.h"
#include "hxlibs/hxanim/generic/animation_manager.h"
#include "testing/hxa_builder.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace
{

    constexpr int BONES = 25;
    constexpr int FRAMES = 3600;

    using MATRIX = HXMATH::MATRIX_BASE<float>;
    using QUAT = HXMATH::QUAT_BASE<float>;

    long peak_kib()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    }

    MATRIX bone_matrix(float rx, float ry, float rz)
    {
        MATRIX x, y, z;
        x.set_rotation_x(rx, true);
        y.set_rotation_y(ry, true);
        z.set_rotation_z(rz, true);
        return (x * y) * z;
    }

    // The reference: the whole file in one read, then the same keys (time,
    // position, orientation, scale, for the bone and its mirror) into
    // vectors sized up front.
    struct TRACK
    {
        std::vector<float> times;
        std::vector<HXMATH::VECTOR3_BASE<float>> positions, scales;
        std::vector<QUAT> orientations;
    };

    size_t reference_load(const std::string& path, std::vector<TRACK>& tracks)
    {
        FILE* file = std::fopen(path.c_str(), "rb");
        if (!file)
            return 0;
        std::vector<unsigned char> bytes(static_cast<size_t>(24 + 24 * BONES * FRAMES + 4));
        const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        tracks.assign(static_cast<size_t>(2 * BONES), TRACK());
        for (TRACK& track : tracks)
        {
            track.times.reserve(FRAMES);
            track.positions.reserve(FRAMES);
            track.scales.reserve(FRAMES);
            track.orientations.reserve(FRAMES);
        }
        // marker, version, B, F and two empty texts: 24 bytes before the samples
        const unsigned char* sample = bytes.data() + 24;
        float time = 0;
        for (int frame = 0; frame < FRAMES; ++frame, time += 1.0f / 60.0f)
            for (int bone = 0; bone < BONES; ++bone, sample += 24)
            {
                float v[6];
                std::memcpy(v, sample, sizeof v);  // little-endian host
                for (int side = 0; side < 2; ++side)
                {
                    const float sign = side == 0 ? 1.0f : -1.0f;
                    TRACK& track = tracks[static_cast<size_t>(2 * bone + side)];
                    track.times.push_back(time);
                    track.positions.push_back({sign * v[3], v[4], v[5]});
                    track.orientations.push_back(QUAT(bone_matrix(v[0], sign * v[1], sign * v[2])));
                    track.scales.push_back(HXMATH::VECTOR3_BASE<float>::ONE);
                }
            }
        return got;
    }
}

int main()
{
    std::vector<hx_testing::HXA_BUILDER::SAMPLE> samples(static_cast<size_t>(BONES * FRAMES));
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const float t = static_cast<float>(i) * 0.001f;
        samples[i] = {std::sin(t), std::cos(t) * 0.5f, t - std::floor(t), 1.0f, 2.0f, 3.0f};
    }
    hx_testing::HXA_BUILDER file;
    file.record(BONES, FRAMES, "", "", samples);
    const char* dir = std::getenv("TMPDIR");
    const std::string path =
        std::string(dir ? dir : "/tmp") + "/bench_anim." + std::to_string(getpid()) + ".hxa";
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out || std::fwrite(file.bytes.data(), 1, file.bytes.size(), out) != file.bytes.size())
        return 1;
    std::fclose(out);

    const long before = peak_kib();
    size_t key_bytes = 0;
    const auto load_ours = [&] {
        HXANIM::ANIMATION_MANAGER manager;
        manager.add_animations_from_file(path);
        const auto channel = manager.find_animation(path.substr(path.rfind('/') + 1, path.size() - path.rfind('/') - 5));
        key_bytes = 0;
        if (channel)
            for (const HXANIM::ANIMATION_TRACK& track : channel->tracks)
                key_bytes += track.node_track.position.times.capacity() * 3 * sizeof(float) +
                             track.node_track.position.values.capacity() * sizeof(HXMATH::VECTOR3_BASE<float>) * 2 +
                             track.node_track.orientation.values.capacity() * sizeof(QUAT);
    };
    // The peak from one load of ours alone, before the reference has
    // allocated anything; then the sides take turns over seven samples.
    load_ours();
    const long after_ours = peak_kib();
    std::vector<TRACK> tracks;
    const std::vector<double> times =
        bench_support::median_seconds_interleaved(7, 1, {load_ours, [&] { reference_load(path, tracks); }});
    const double ours = times[0], reference = times[1];
    std::remove(path.c_str());

    std::printf("file: %d bones x %d frames, %zu bytes\n", BONES, FRAMES, file.bytes.size());
    std::printf("ours:      %8.2f ms  (%zu keys, %.1f MiB of key storage)\n", ours * 1e3,
                static_cast<size_t>(2 * BONES * FRAMES), key_bytes / 1048576.0);
    std::printf("reference: %8.2f ms  (one fread, then the same keys)\n", reference * 1e3);
    std::printf("ratio ours/reference: %s\n", bench_support::ratio_text(ours / reference).c_str());
    std::printf("peak resident growth while loading: %ld KiB\n", after_ours - before);
    return key_bytes > 0 ? 0 : 1;
}
