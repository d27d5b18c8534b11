// JPEG pictures through libjpeg (the version-62 API): TPicture loads files
// with the extensions "jpg" and "jpeg" through this class.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Graphics.h"

class TJPEGImage : public TGraphic {
  KESTR_CLASS(TJPEGImage, TGraphic)
public:
  TJPEGImage();
  ~TJPEGImage() override;

  // From a JPEG image (copied) or a bitmap (compressed when saved).
  void Assign(TPersistent* source) override;

  bool Empty() const override { return !bitmap_ || bitmap_->Empty(); }
  int Width() const override { return bitmap_ ? bitmap_->Width() : 0; }
  int Height() const override { return bitmap_ ? bitmap_->Height() : 0; }

  // Decodes at once: EInvalidGraphic with libjpeg's message for data that
  // are not a JPEG image (nothing changes then).
  void LoadFromStream(TStream& stream) override;
  // The data loaded, or the bitmap compressed at CompressionQuality.
  void SaveToStream(TStream& stream) override;
  void Draw(TCanvas& canvas, const RECT& rect) override;

  // 1 to 100 (90 at first).
  int CompressionQuality() const { return quality_; }
  void SetCompressionQuality(int quality);
  // Whether the image loaded has one channel.
  bool Grayscale() const { return grayscale_; }
  // The decoded image, 24 bits per pixel.
  TBitmap* Bitmap();
  // Compresses the bitmap now (SaveToStream does when needed).
  void Compress();

  // u32 size, then the JPEG data.
  void ReadData(TStream& stream) override;
  void WriteData(TStream& stream) override;

protected:
  // To a bitmap: the decoded pixels.
  void AssignTo(TPersistent* dest) override;

private:
  void Decode(const std::vector<uint8_t>& data);
  std::vector<uint8_t> data_;
  std::unique_ptr<TBitmap> bitmap_;
  int quality_ = 90;
  bool grayscale_ = false;
};
