"""Tissue microarray slides mapped and cut in memory.

Every core's row and column, the places of missing cores, and each cell's
pixels as a NumPy array, through the same library as tmacut-map.
"""

import os
from typing import Any, Iterator, Literal, Sequence

import numpy
import numpy.typing

class Error(Exception):
    """A slide could not be mapped or cut; `kind` says why, as tmacut-map does."""

    kind: str

class BadInputError(Error, ValueError):
    """The input is not one tmacut takes (format, layout, size, options)."""

    kind: Literal["bad_input"]

class CannotProcessError(Error):
    """A readable slide on which no grid of cores can be found."""

    kind: Literal["cannot_process"]

class InputOutputError(Error, OSError):
    """The system refused a read or a write."""

    kind: Literal["input_output"]

class Cell:
    """One grid place cut as a cell, as tmacut-map's table lists it."""

    @property
    def name(self) -> str:
        """The cell's name: "C-12", or the one a grid file gives."""
    @property
    def row(self) -> str:
        """The row's letters: "C"."""
    @property
    def column(self) -> int:
        """The column's number, from 1."""
    @property
    def status(self) -> Literal["detected", "estimated"]:
        """"detected", or "estimated" where no core was found (the table's status)."""
    @property
    def estimated(self) -> bool:
        """No core was found on the place."""
    @property
    def centre(self) -> tuple[float, float]:
        """(x, y) of the place, in full-resolution pixels."""
    @property
    def square(self) -> tuple[float, float, float]:
        """(left, top, side) of the cell in full-resolution pixels; it may reach past the edges."""
    @property
    def tissue(self) -> float:
        """The share of the square (0 to 1) that is tissue."""
    @property
    def block(self) -> int:
        """The lattice block the place lies in, from 1 as Slide.blocks lists them; 0 for a grid without blocks."""
    @property
    def case_id(self) -> str:
        """The case the array map gives the place, or ""."""
    @property
    def qc(self) -> str:
        """"pass", or the core's QC flags joined by "," (little_tissue, in_pieces, folded, blurred, marked); "" where measures=False."""
    @property
    def measures(self) -> dict[str, float | None]:
        """The core's QC figures and stain measures by the table's column names (None where the slide's kind has no such figure); a multiplexed scan's also channel_<k>_mean and channel_<k>_p95 for each of its channels."""
    @property
    def measured_circle(self) -> tuple[float, float, float] | None:
        """(x, y, radius) of the circle the core was measured in, in full-resolution pixels; None where measures=False."""
    @property
    def file_name(self) -> str:
        """The name of the cell's file: "slide_C-12.png"."""

class Block:
    """One block of an array walked as its own lattice."""

    @property
    def first_row(self) -> str: ...
    @property
    def first_column(self) -> int: ...
    @property
    def rows(self) -> int: ...
    @property
    def columns(self) -> int: ...
    @property
    def turn_degrees(self) -> float:
        """The turn of its rows from the horizontal, positive running down."""
    @property
    def cores(self) -> int:
        """Cores found on its places."""

class Slide:
    """A mapped slide: its cells, blocks, verdict and caption, and its cells' pixels on demand."""

    @property
    def name(self) -> str:
        """The slide's name, the start of its cells' names."""
    @property
    def path(self) -> str | None:
        """The slide's file, or None for an array."""
    @property
    def width(self) -> int:
        """Width of the image detection read, in its pixels."""
    @property
    def height(self) -> int: ...
    @property
    def scale(self) -> float:
        """Full-resolution pixels per pixel of the image detection read."""
    @property
    def rows(self) -> int: ...
    @property
    def columns(self) -> int: ...
    @property
    def verdict(self) -> Literal["cut", "check"]:
        """"cut", or "check" when something asks for a look at the map."""
    @property
    def reasons(self) -> list[str]:
        """Why to check, as codes: "many_estimated", "overlapping_cells", ..."""
    @property
    def reason_words(self) -> list[str]:
        """The reasons in plain words."""
    @property
    def record(self) -> dict[str, Any]:
        """The slide's record as tmacut-map writes it (<stem>_record.json), as a dict: the verdict, the QC counts, how the cores were measured, ..."""
    @property
    def caption(self) -> list[str]:
        """The map's caption, line by line, but its warnings."""
    @property
    def warning(self) -> str:
        """What tmacut-map warns of for the slide, or ""."""
    @property
    def warnings(self) -> list[str]:
        """The same, one warning an item."""
    @property
    def source(self) -> str:
        """How a scan or array was read, or ""."""
    @property
    def blocks(self) -> list[Block]: ...
    @property
    def cells(self) -> list[Cell]:
        """The cells, in the order tmacut writes them."""
    def __len__(self) -> int: ...
    def __iter__(self) -> Iterator[tuple[Cell, numpy.ndarray]]:
        """(cell, pixels) for every cell in turn, each cut when it is reached."""
    def cut(self, name: str) -> numpy.ndarray:
        """The cell's pixels: side x side x 3 uint8 (RGB) for bright field; every channel at its
        own depth for a fluorescence scan or array. White (bright field) or black past the
        slide's edges."""
    def write(self, folder: str | os.PathLike[str], cell_format: Literal["png", "ome-tiff"] = "png") -> list[str]:
        """Writes the cells into `folder` as tmacut-map --cut does ("png", or "ome-tiff" for
        scans and arrays); returns the files' paths."""
    def map_svg(self) -> str:
        """The slide's map as SVG: the picture, every cell and the caption."""
    def to_geojson(self) -> str:
        """The cells as the GeoJSON tmacut-map writes (<stem>_cells.geojson), for QuPath."""
    def to_qptma(self) -> str:
        """The grid as the .qptma tmacut-map writes, for QuPath's TMA importer."""
    def cells_frame(self):  # -> pandas.DataFrame
        """The cells as a pandas DataFrame, with the columns of tmacut-map's table."""

def map_slide(
    source: str | os.PathLike[str] | numpy.typing.NDArray[numpy.uint8] | numpy.typing.NDArray[numpy.uint16],
    detection: Literal["robust", "exact"] = "robust",
    background: Literal["auto", "as-is", "invert", "balance"] | None = None,
    reference: Slide | str | os.PathLike[str] | None = None,
    grid: str | os.PathLike[str] | None = None,
    array_map: str | os.PathLike[str] | None = None,
    *,
    channel: str | None = None,
    level: int | None = None,
    max_side: int = 20000,
    cut_level: int | None = None,
    scale: float = 1.0,
    name: str | None = None,
    channel_names: Sequence[str] = (),
    microns_per_pixel: float = 0.0,
    measures: bool = True,
    stains: str = "h-dab",
    dab_levels: str = "0.2,0.4,0.6",
) -> Slide:
    """Finds the cores of a slide, their rows and columns, and the places of missing ones.

    source: a path to a slide (PNG, or a scan tmacut-map reads), or a NumPy array:
        H x W x 3 uint8 (RGB; H x W x 4 RGBA is flattened on white, as tmacut-map reads
        a PNG with transparency), or H x W x C uint16 (fluorescence channels; `channel`
        picks the one detection reads). The array is read in place and kept for cutting.
        Or a picture opened with PIL (Image.open(path)): its pixels, named by its file.
    detection: "robust" (real slides) or "exact" (tmacut's own detection).
    background: "auto", "as-is", "invert" or "balance"; by default as tmacut-map chooses.
    reference: a Slide already mapped, or a .qptma / cell table (.tsv) of another section,
        whose grid names this slide's cores.
    grid: a .qptma or cell table (.tsv) whose places are the cells; the slide is not searched.
    array_map: a CSV or TSV file giving each place its case ID.
    channel, level, max_side, cut_level: as tmacut-map's options of the same names; cells
        of a scan are cut at full resolution (level 0) unless cut_level says otherwise.
    scale: the grid files' units per pixel of the slide.
    name: the slide's name (an array's defaults to "slide").
    channel_names, microns_per_pixel: what an array's channels are called, and its pixel size.
    measures: each core's QC flags and stain measures (Cell.qc, Cell.measures and the frame's
        columns), as tmacut-map takes them; False leaves them out.
    stains: "h-dab" (haematoxylin and DAB) or "h-e" (and eosin), by the standard vectors, or
        either with two stains' own densities, as tmacut-map's --stains takes them.
    dab_levels: the DAB densities at which weak, moderate and strong staining start, as
        tmacut-map's --dab-levels takes them ("0.2,0.4,0.6").

    Returns a Slide. Raises BadInputError, CannotProcessError or InputOutputError, with
    tmacut-map's words, when the slide cannot be mapped.
    """
