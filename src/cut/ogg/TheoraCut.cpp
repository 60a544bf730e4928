// Theora: the rules of every picture kind (PictureCut, in OgmVideoCut.cpp). Its row makes the difference: the
// cut counts Theora frames from 0 like OGM video's, and the row reads and writes the pages' (key frame << shift)
// | offset form, so that an excerpt's granule positions name its own key frames.

#include "cut/ogg/OgmCut.h"

std::unique_ptr<CutStrategy> makeTheoraCut(const OggStreamInfo &stream)
{
    return std::make_unique<PictureCut>(stream);
}
