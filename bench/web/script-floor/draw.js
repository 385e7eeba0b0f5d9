// The script floor of the page's first frame: a 320 x 200 picture of many colors, drawn
// as soon as the script runs.
(function () {
    'use strict';
    const width = 320,
        height = 200;
    const context = document.getElementById('screen').getContext('2d', { alpha: false });
    const picture = context.createImageData(width, height);
    const words = new Uint32Array(picture.data.buffer);
    for (let y = 0; y < height; ++y)
        for (let x = 0; x < width; ++x)
            words[y * width + x] = 0xff000000 | (((x ^ y) & 0xff) * 0x010101);
    context.putImageData(picture, 0, 0);
})();
