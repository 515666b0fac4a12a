name
	TEXT_BOX_GRID
image_filename
	
image_path
	$HERE
y_spacing
	2
x_spacing
	0
grid_scrollbar_width
	10
scrollbar_slider_width
	24
