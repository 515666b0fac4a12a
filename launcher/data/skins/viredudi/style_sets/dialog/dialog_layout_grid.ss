# The download page's layout: shown, but only its cells draw.
name
	DIALOG_LAYOUT_GRID
image_filename
	
image_path
	$HERE
grid_no_scrollbar
	1
y_spacing
	8
x_spacing
	0
