#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <deque>
#include <vector>

#include "platform/api/MapTileSource.h"

namespace tarnwick::testing {

// A tile source for tests that records every request and answers only when the test says so,
// keeping the contract: never inside fetchTile(), never after cancelAll().
// Thread: the test's thread.
class FakeMapTileSource final : public MapTileSource {
  public:
    void fetchTile(const MapTileKey& key, Completion completion) override {
        requested_.push_back(key);
        waiting_.push_back({key, std::move(completion)});
    }
    void cancelAll() override {
        waiting_.clear();
        ++cancelCount_;
    }

    // Answers every waiting request with a tile of one colour.
    void answerAllWith(const QColor& color) {
        const QByteArray png = plainTilePng(color);
        answerAll([&](const MapTileKey&) { return MapTileResult{png, {}, false}; });
    }
    // Answers every waiting request with a failure.
    void failAll(const QString& message = QStringLiteral("no network")) {
        answerAll([&](const MapTileKey&) { return MapTileResult::failure(message); });
    }
    template <typename Answer>
    void answerAll(Answer answer) {
        auto waiting = std::move(waiting_);
        waiting_.clear();
        for (auto& [key, completion] : waiting) completion(key, answer(key));
    }

    const std::vector<MapTileKey>& requested() const { return requested_; }
    size_t waitingCount() const { return waiting_.size(); }
    int cancelCount() const { return cancelCount_; }

    static QByteArray plainTilePng(const QColor& color) {
        QImage image(256, 256, QImage::Format_RGB32);
        image.fill(color);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

  private:
    std::vector<MapTileKey> requested_;
    std::deque<std::pair<MapTileKey, Completion>> waiting_;
    int cancelCount_ = 0;
};

}  // namespace tarnwick::testing
