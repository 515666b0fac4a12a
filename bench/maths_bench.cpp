// Maths library timings, each beside a reference measured in the same run:
// fixed-point arithmetic against the float operations it stands in for,
// the float matrix against a plain textbook version, and slerp against a
// textbook float slerp. Prints ns per operation and the ratios, medians of
// samples that take turns at random.
#include "bench/ratio_reporter.h"
#include "hxlibs/hxmath/generic/fixed_point.h"
#include "hxlibs/hxmath/generic/matrix.h"
#include "hxlibs/hxmath/generic/quat.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

using HXMATH::FIXED_POINT;
using HXMATH::MATRIX_BASE;
using HXMATH::QUAT_BASE;

namespace
{
    // The loops over scalars wrap at this length, and the slerp loops also read A and FA at
    // indices up to 254, so it must stay at 255 or more.
    constexpr int COUNT = 1024;  // inputs cycled through, so nothing folds to a constant

    // The fixed seed repeats the same inputs on every run with the same standard library, so
    // timings from separate runs compare like with like.
    std::vector<float> random_floats(float low, float high, unsigned seed)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> pick(low, high);
        std::vector<float> values(COUNT);
        for (float& v : values)
            v = pick(random);
        return values;
    }

    std::vector<FIXED_POINT> to_fixed(const std::vector<float>& values)
    {
        std::vector<FIXED_POINT> result;
        for (float v : values)
            result.push_back(FIXED_POINT(v));
        return result;
    }

    // The initialisers run in the order of declaration, so A, B and ANGLES must stay above the
    // fixed-point tables converted from them.
    const std::vector<float> A = random_floats(-100, 100, 1);
    // The low bound of 0.5 keeps zero out of the divisors and negative numbers out of the square
    // roots.
    const std::vector<float> B = random_floats(0.5f, 100, 2);
    const std::vector<float> ANGLES = random_floats(-10, 10, 3);
    const std::vector<FIXED_POINT> FA = to_fixed(A);
    const std::vector<FIXED_POINT> FB = to_fixed(B);
    const std::vector<FIXED_POINT> FANGLES = to_fixed(ANGLES);

    // Matrix i takes the 16 values from i * 16 on. 64 matrices of 16 elements use exactly the 1024
    // values, the last being 63 * 16 + 15 = 1023; with more matrices the modulo would start to
    // repeat values.
    template<class T>
    std::vector<MATRIX_BASE<T>> random_matrices(unsigned seed)
    {
        const std::vector<float> e = random_floats(-2, 2, seed);
        std::vector<MATRIX_BASE<T>> result(64);
        for (size_t i = 0; i < result.size(); ++i)
            for (int k = 0; k < 16; ++k)
                result[i].m[k] = T(e[(i * 16 + k) % COUNT]);
        return result;
    }
    // Both tables use seed 4, so each fixed-point matrix is converted from the same floats as its
    // float counterpart.
    const std::vector<MATRIX_BASE<float>> MATRICES = random_matrices<float>(4);
    const std::vector<MATRIX_BASE<FIXED_POINT>> FIXED_MATRICES = random_matrices<FIXED_POINT>(4);

    // Rotation i is set from three consecutive values. The last one reads indices 765 to 767, so
    // no value is used twice at this table size.
    template<class T>
    std::vector<QUAT_BASE<T>> random_rotations(unsigned seed)
    {
        const std::vector<float> angles = random_floats(-3, 3, seed);
        std::vector<QUAT_BASE<T>> result(256);
        for (size_t i = 0; i < result.size(); ++i)
            result[i].set(T(angles[3 * i % COUNT]), T(angles[(3 * i + 1) % COUNT]), T(angles[(3 * i + 2) % COUNT]));
        return result;
    }
    const std::vector<QUAT_BASE<float>> ROTATIONS = random_rotations<float>(5);
    const std::vector<QUAT_BASE<FIXED_POINT>> FIXED_ROTATIONS = random_rotations<FIXED_POINT>(5);

    // ---- Scalars ----

    void fixed_multiply(benchmark::State& state)
    {
        size_t i = 0;
        for (auto _ : state)
        {
            // DoNotOptimize makes the compiler produce the result; without it the unused product
            // could be dropped and the loop would time nothing but the index. The load and the
            // index step are timed too, here and in the float version, which pulls the ratio of
            // such cheap operations towards 1.
            benchmark::DoNotOptimize(FA[i] * FB[i]);
            i = (i + 1) % COUNT;
        }
    }
    void float_multiply(benchmark::State& state)
    {
        size_t i = 0;
        for (auto _ : state)
        {
            benchmark::DoNotOptimize(A[i] * B[i]);
            i = (i + 1) % COUNT;
        }
    }
    void fixed_divide(benchmark::State& state)
    {
        size_t i = 0;
        for (auto _ : state)
        {
            benchmark::DoNotOptimize(FA[i] / FB[i]);
            i = (i + 1) % COUNT;
        }
    }
    void float_divide(benchmark::State& state)
    {
        size_t i = 0;
        for (auto _ : state)
        {
            benchmark::DoNotOptimize(A[i] / B[i]);
            i = (i + 1) % COUNT;
        }
    }
    void fixed_square_root(benchmark::State& state)
    {
        size_t i = 0;
        for (auto _ : state)
        {
            benchmark::DoNotOptimize(FB[i].square_root());
            i = (i + 1) % COUNT;
        }
    }
    void float_square_root(benchmark::State& state)
    {
        size_t i = 0;
        for (auto _ : state)
        {
            benchmark::DoNotOptimize(std::sqrt(B[i]));
            i = (i + 1) % COUNT;
        }
    }
    void fixed_sin_cos(benchmark::State& state)
    {
        size_t i = 0;
        for (auto _ : state)
        {
            FIXED_POINT s, c;
            FIXED_POINT::sin_cos(FANGLES[i], &s, &c);
            // Both results are consumed, so neither half of the joint calculation can be removed.
            benchmark::DoNotOptimize(s);
            benchmark::DoNotOptimize(c);
            i = (i + 1) % COUNT;
        }
    }
    // The reference pays for two separate library calls, while the fixed-point side gets both
    // values from one call.
    void float_sin_cos(benchmark::State& state)
    {
        size_t i = 0;
        for (auto _ : state)
        {
            benchmark::DoNotOptimize(std::sin(ANGLES[i]));
            benchmark::DoNotOptimize(std::cos(ANGLES[i]));
            i = (i + 1) % COUNT;
        }
    }

    // ---- Matrices ----

    void reference_multiply(const float* a, const float* b, float* out)
    {
        // Element (r, c) is row r of a times column c of b, both stored row by row: out[6] is r =
        // 1, c = 2 and sums a[4..7] times b[2], b[6], b[10] and b[14]. out must not overlap a or
        // b, as it is written while they are still being read.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
            {
                float sum = 0;
                for (int k = 0; k < 4; ++k)
                    sum += a[4 * r + k] * b[4 * k + c];
                out[4 * r + c] = sum;
            }
    }

    // Gauss-Jordan with partial pivoting: the textbook general inverse.
    void reference_inverse(const float* in, float* out)
    {
        // The left half holds the input and the right half the identity. Row operations that turn
        // the left half into the identity turn the right half into the inverse.
        float a[4][8];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
            {
                a[r][c] = in[4 * r + c];
                a[r][c + 4] = r == c ? 1.0f : 0.0f;
            }
        for (int col = 0; col < 4; ++col)
        {
            // Taking the largest remaining entry of the column limits rounding error and avoids
            // dividing by a zero on the diagonal when a lower row has a usable value. The input
            // must be invertible: if the whole rest of the column is zero, the reciprocal below is
            // infinite.
            int pivot = col;
            for (int r = col + 1; r < 4; ++r)
                if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                    pivot = r;
            for (int c = 0; c < 8; ++c)
                std::swap(a[col][c], a[pivot][c]);
            const float inv = 1.0f / a[col][col];
            for (int c = 0; c < 8; ++c)
                a[col][c] *= inv;
            for (int r = 0; r < 4; ++r)
                if (r != col)
                {
                    // The factor is copied first because the loop sets a[r][col] to about zero
                    // when c reaches col, and later columns still need the old value. With f = 3,
                    // the row loses three times the pivot row.
                    const float f = a[r][col];
                    for (int c = 0; c < 8; ++c)
                        a[r][c] -= f * a[col][c];
                }
        }
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                out[4 * r + c] = a[r][c + 4];
    }

    template<class T>
    void multiply_pairs(benchmark::State& state, const std::vector<MATRIX_BASE<T>>& matrices)
    {
        size_t i = 0;
        for (auto _ : state)
        {
            benchmark::DoNotOptimize(matrices[i] * matrices[i + 1]);
            // Each step uses a matrix and its successor, so the index wraps at 63 and the last
            // pair is 62 and 63.
            i = (i + 1) % (matrices.size() - 1);
        }
    }
    void matrix_multiply(benchmark::State& state) { multiply_pairs(state, MATRICES); }
    void fixed_matrix_multiply(benchmark::State& state) { multiply_pairs(state, FIXED_MATRICES); }
    void reference_matrix_multiply(benchmark::State& state)
    {
        size_t i = 0;
        for (auto _ : state)
        {
            float out[16];
            reference_multiply(MATRICES[i].m, MATRICES[i + 1].m, out);
            benchmark::DoNotOptimize(out);
            i = (i + 1) % (MATRICES.size() - 1);
        }
    }
    void matrix_inverse(benchmark::State& state)
    {
        size_t i = 0;
        for (auto _ : state)
        {
            benchmark::DoNotOptimize(MATRICES[i].inverse());
            i = (i + 1) % MATRICES.size();
        }
    }
    void reference_matrix_inverse(benchmark::State& state)
    {
        size_t i = 0;
        for (auto _ : state)
        {
            float out[16];
            reference_inverse(MATRICES[i].m, out);
            benchmark::DoNotOptimize(out);
            i = (i + 1) % MATRICES.size();
        }
    }

    // ---- Quaternions ----

    struct PLAIN_QUAT
    {
        float x, y, z, w;
    };

    // Both inputs should have unit length, as the dot product is taken as the cosine of the angle
    // between them. For c = 0 and t = 0.5, omega is half pi, k is 1 and both weights are about
    // 0.7071.
    PLAIN_QUAT reference_slerp(const PLAIN_QUAT& a, const PLAIN_QUAT& b, float t)
    {
        float c = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
        float sign = 1;
        // A quaternion and its negative stand for the same rotation, so a negative dot product is
        // flipped to follow the shorter arc: c = -0.5 becomes 0.5, and b's weight is negated
        // below.
        if (c < 0)
        {
            c = -c;
            sign = -1;
        }
        float s0 = 1 - t;
        float s1 = t;
        // Nearly equal inputs keep the linear weights, because sin(omega) goes to zero there and
        // the division would lose its precision. This also keeps a dot product rounded slightly
        // above 1 away from acos.
        if (c < 0.9999f)
        {
            const float omega = std::acos(c);
            const float k = 1 / std::sin(omega);
            s0 = std::sin((1 - t) * omega) * k;
            s1 = std::sin(t * omega) * k;
        }
        s1 *= sign;
        return {s0 * a.x + s1 * b.x, s0 * a.y + s1 * b.y, s0 * a.z + s1 * b.z, s0 * a.w + s1 * b.w};
    }

    void slerp(benchmark::State& state)
    {
        size_t i = 0;
        for (auto _ : state)
        {
            // A lies between -100 and 100, so t runs from about -1 to 1. The reference uses the
            // same pairs and the same t.
            benchmark::DoNotOptimize(QUAT_BASE<float>::slerp(ROTATIONS[i], ROTATIONS[i + 1], A[i] * 0.01f));
            i = (i + 1) % (ROTATIONS.size() - 1);
        }
    }
    // This overload shares its name with the calculation above. The two braced quaternions and t
    // select the calculation, while the registration below selects this one by its signature.
    void reference_slerp(benchmark::State& state)
    {
        size_t i = 0;
        for (auto _ : state)
        {
            const QUAT_BASE<float>& a = ROTATIONS[i];
            const QUAT_BASE<float>& b = ROTATIONS[i + 1];
            benchmark::DoNotOptimize(reference_slerp({a.x, a.y, a.z, a.w}, {b.x, b.y, b.z, b.w}, A[i] * 0.01f));
            i = (i + 1) % (ROTATIONS.size() - 1);
        }
    }
    void fixed_slerp(benchmark::State& state)
    {
        size_t i = 0;
        for (auto _ : state)
        {
            benchmark::DoNotOptimize(QUAT_BASE<FIXED_POINT>::slerp(FIXED_ROTATIONS[i], FIXED_ROTATIONS[i + 1], FA[i] * FIXED_POINT(0.01f)));
            i = (i + 1) % (FIXED_ROTATIONS.size() - 1);
        }
    }

}

// Each benchmark is registered under its function's name as text, and main looks up the results by
// those strings, so a rename must be made in both places.
BENCHMARK(fixed_multiply);
BENCHMARK(float_multiply);
BENCHMARK(fixed_divide);
BENCHMARK(float_divide);
BENCHMARK(fixed_square_root);
BENCHMARK(float_square_root);
BENCHMARK(fixed_sin_cos);
BENCHMARK(float_sin_cos);
BENCHMARK(matrix_multiply);
BENCHMARK(reference_matrix_multiply);
BENCHMARK(fixed_matrix_multiply);
BENCHMARK(matrix_inverse);
BENCHMARK(reference_matrix_inverse);
BENCHMARK(slerp);
BENCHMARK(reference_slerp);
BENCHMARK(fixed_slerp);

int main(int argc, char** argv)
{
    hx_bench::INTERLEAVED_ARGS interleaved(argc, argv, hx_bench::SAMPLES);
    hx_bench::RATIO_REPORTER reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // The second name of each pair is the divisor. The fixed-point matrix product and slerp are
    // set against the library's own float versions, which are in turn set against the textbook
    // ones.
    const char* pairs[][2] = {
        {"fixed_multiply", "float_multiply"},
        {"fixed_divide", "float_divide"},
        {"fixed_square_root", "float_square_root"},
        {"fixed_sin_cos", "float_sin_cos"},
        {"matrix_multiply", "reference_matrix_multiply"},
        {"fixed_matrix_multiply", "matrix_multiply"},
        {"matrix_inverse", "reference_matrix_inverse"},
        {"slerp", "reference_slerp"},
        {"fixed_slerp", "slerp"},
    };
    std::printf("\nns per operation, ours / reference (medians of %d samples, taking turns at random):\n",
                hx_bench::SAMPLES);
    for (const auto& pair : pairs)
    {
        if (bench_support::short_run())
        {
            std::printf("  - (short run)\n");
            break;
        }
        const double ours = reporter.time_of(pair[0]), reference = reporter.time_of(pair[1]);
        // A pair without a usable time is left out of the table, and a zero reference never
        // reaches the division. Otherwise 3 ns against 1.5 ns prints 2.00x, so above 1 means the
        // first name is slower.
        if (ours < 0 || reference <= 0)
            continue;
        std::printf("  %-22s %8.2f ns / %-26s %8.2f ns = %6.2fx\n", pair[0], ours, pair[1], reference,
                    ours / reference);
    }
    benchmark::Shutdown();
    return 0;
}
