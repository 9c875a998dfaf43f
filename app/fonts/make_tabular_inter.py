#!/usr/bin/env python3
"""Writes a copy of an Inter face whose plain digits are the tabular ones.

Qt cannot switch on OpenType features per font, so the terminal's amounts and times would use
Inter's proportional digits. The copy maps each character that the "tnum" feature substitutes
(digits and their separators) straight to its tabular glyph, so every text drawn with it lines up.
The copy is renamed to the family "Inter Tabular": a machine that also has Inter installed would
otherwise be free to pick either face for "Inter".

usage: make_tabular_inter.py SOURCE.otf TARGET.otf
"""
import sys

from fontTools.ttLib import TTFont


def tabular_mapping(font):
    gsub = font["GSUB"].table
    mapping = {}
    for record in gsub.FeatureList.FeatureRecord:
        if record.FeatureTag != "tnum":
            continue
        for index in record.Feature.LookupListIndex:
            lookup = gsub.LookupList.Lookup[index]
            for sub in lookup.SubTable:
                if lookup.LookupType == 7:  # extension lookup wrapping a single substitution
                    sub = sub.ExtSubTable
                mapping.update(getattr(sub, "mapping", {}) or {})
    return mapping


FAMILY = "Inter"
NEW_FAMILY = "Inter Tabular"
NEW_PS_FAMILY = "InterTabular"


def rename(font):
    for record in font["name"].names:
        text = record.toUnicode()
        if record.nameID == 6 or record.nameID == 25:
            text = text.replace(FAMILY, NEW_PS_FAMILY, 1)
        elif record.nameID in (1, 3, 4, 16, 18, 21) and text.startswith(FAMILY):
            text = NEW_FAMILY + text[len(FAMILY):]
        else:
            continue
        record.string = text
    if "CFF " in font:
        cff = font["CFF "].cff
        top = cff.topDictIndex[0]
        ps_name = cff.fontNames[0].replace(FAMILY, NEW_PS_FAMILY, 1)
        cff.fontNames[0] = ps_name
        if getattr(top, "FamilyName", None):
            top.FamilyName = top.FamilyName.replace(FAMILY, NEW_FAMILY, 1)
        if getattr(top, "FullName", None):
            top.FullName = top.FullName.replace(FAMILY, NEW_FAMILY, 1)


def main(source, target):
    font = TTFont(source)
    mapping = tabular_mapping(font)
    if not mapping:
        sys.exit(f"{source}: no tabular figures to apply")
    for table in font["cmap"].tables:
        if not table.isUnicode():
            continue
        for code, glyph in list(table.cmap.items()):
            if glyph in mapping:
                table.cmap[code] = mapping[glyph]
    rename(font)
    font.save(target)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
