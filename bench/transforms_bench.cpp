// Right-angle turns, mirrors and free rotation, with the plain copy every row is
// measured against.
#include <cstring>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/bench_picture.h"
#include "transforms/free_rotation_kernels.h"
#include "transforms/turns_kernels.h"

namespace {

void MemoryCopy(benchmark::State& state) {
    BenchPicture source(state), destination(state);
    // At 4096 x 3072 TimePicture pairs this copy with a memcpy of its own, so dividing the two
    // should give about 1, a check on the measure itself. The 640 x 480 picture is below
    // kPairedBytes and has no such counter.
    TimePicture(state, source, [&] { std::memcpy(destination.words.data(), source.words.data(), source.words.size() * 4); });
}

// The routine is a template argument, so every instance is a plain function of the state, as
// BenchRow needs.
template <PixelRoutine routine, bool exchangesSize>
void Turn(benchmark::State& state) {
    BenchPicture source(state);
    // A quarter turn swaps the sides: 4096 x 3072 needs a destination of 3072 x 4096.
    BenchPicture destination(exchangesSize ? source.height : source.width, exchangesSize ? source.width : source.height);
    TimePicture(state, source, [&] { routine(source.view(), destination.view()); });
}

template <int rotateCode, bool exchangesSize>
void TurnPeer(benchmark::State& state) {
    BenchPicture source(state);
    BenchPicture destination(exchangesSize ? source.height : source.width, exchangesSize ? source.width : source.height);
    // out has to have the turned size already, or cv::rotate would allocate a matrix of its own
    // and leave destination unwritten.
    cv::Mat in = source.mat(), out = destination.mat();
    TimePicture(state, source, [&] { cv::rotate(in, out, rotateCode); });
    state.SetLabel("cv::rotate");
}

// Code 1 mirrors left to right, 0 top to bottom.
template <int flipCode>
void MirrorPeer(benchmark::State& state) {
    BenchPicture source(state), destination(state);
    cv::Mat in = source.mat(), out = destination.mat();
    TimePicture(state, source, [&] { cv::flip(in, out, flipCode); });
    state.SetLabel("cv::flip");
}

// The rotation's pictures from buffers that outlive the timed loop, as the host's
// allocator would hand them out; only the first rotation allocates.
class BufferedPictures final : public RotationPictures {
public:
    // Hands out the buffers in order and returns the index used. Resizing to an unchanged size
    // allocates nothing. There are four buffers, so a rotation may make at most four pictures
    // between two restarts.
    int32_t make(int32_t width, int32_t height, PixelView& view) override {
        std::vector<uint32_t>& words = buffers_[count_];
        words.resize(static_cast<std::size_t>(width) * height);
        view = {reinterpret_cast<uint8_t*>(words.data()), 4 * static_cast<intptr_t>(width), width, height};
        sizes_[count_] = {width, height};
        return count_++;
    }
    void discard(int32_t) override {}
    // Has to come before each repeated rotation, or the count would run on past the four buffers.
    void restart() { count_ = 0; }
    // The size of the picture made last, so at least one must have been made since the restart.
    cv::Size resultSize() const { return sizes_[count_ - 1]; }

private:
    std::vector<uint32_t> buffers_[4];
    cv::Size sizes_[4];
    int32_t count_ = 0;
};

constexpr double kAngle = 30;
constexpr uint32_t kBackground = 0x336699;

void FreeRotation(benchmark::State& state) {
    BenchPicture source(state);
    BufferedPictures pictures;
    // This untimed rotation brings the buffers to their sizes.
    RotatePixels(source.view(), kAngle, kBackground, pictures);
    TimePicture(state, source, [&] {
        pictures.restart();
        RotatePixels(source.view(), kAngle, kBackground, pictures);
    });
}

// The same turn with bilinear interpolation, into the bounding box our rotation
// gives, over the same background.
void FreeRotationPeer(benchmark::State& state) {
    BenchPicture source(state);
    BufferedPictures pictures;
    // Run only to learn the size of the bounding box.
    RotatePixels(source.view(), kAngle, kBackground, pictures);
    const cv::Size size = pictures.resultSize();
    BenchPicture destination(size.width, size.height);
    cv::Mat in = source.mat(), out = destination.mat();
    cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(source.width / 2.0f, source.height / 2.0f), kAngle, 1.0);
    // The matrix turns about the source's centre, so half the difference in size moves that centre
    // to the middle of the destination. A box 100 pixels wider shifts x by 50.
    turn.at<double>(0, 2) += (size.width - source.width) / 2.0;
    turn.at<double>(1, 2) += (size.height - source.height) / 2.0;
    // Split into OpenCV's order: blue 0x99, green 0x66, red 0x33.
    const cv::Scalar background(kBackground & 0xFF, kBackground >> 8 & 0xFF, kBackground >> 16 & 0xFF, 0);
    TimePicture(state, source, [&] {
        cv::warpAffine(in, out, turn, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT, background);
    });
    state.SetLabel("cv::warpAffine, bilinear, constant border, into the same bounding box");
}

const BenchRow kTransformRows[] = {
    {"memcpy", MemoryCopy, nullptr},
    {"quarter turn 90", Turn<Rotate90Pixels, true>, TurnPeer<cv::ROTATE_90_COUNTERCLOCKWISE, true>},
    {"quarter turn 270", Turn<Rotate270Pixels, true>, TurnPeer<cv::ROTATE_90_CLOCKWISE, true>},
    {"half turn 180", Turn<Rotate180Pixels, false>, TurnPeer<cv::ROTATE_180, false>},
    {"mirror left-right", Turn<HMirrorPixels, false>, MirrorPeer<1>},
    {"mirror top-bottom", Turn<VMirrorPixels, false>, MirrorPeer<0>},
    {"free rotation 30 deg", FreeRotation, FreeRotationPeer},
};
QVX_BENCH_ROWS(kTransformRows);

}  // namespace
