# Run on every page help2man (or page_from_sections.cmake) wrote, in either
# language. The first line tells man(1) that the page is in UTF-8.
1i\
'\\" -*- coding: UTF-8 -*-
# help2man leaves the examples' hyphens as they are: in a command they are
# minus signs.
/^\\f(CW\$ /s/-/\\-/g
